// The login: WD_LOGINOPT's start-up (registration, session entry, Access
// table, counting the users with access) and the "User Login" window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/library_lock.h"
#include "ui/toolkit.h"

namespace warden {

// Login options.
inline constexpr int32_t kRunWithoutUsers = 1 | 4;
inline constexpr int32_t kIgnorePasswordCase = 32;
inline constexpr int32_t kThreeAttempts = 64;

// The result when nobody has access and the host runs without users.
inline constexpr int32_t kNoUsersYet = 3;

ui::WindowDef login_window_definition();

// WD_LOGINOPT: the application number when a user logged in; 0 when the
// login was cancelled, failed, or the user has No Access; 3 when nobody has
// access and options 1 or 4 say to run without users. Until it ends, no
// other call sees a session of the application; the session is the user's
// from then on, or nobody's at No Access after a failure.
//
// A login that cannot run answers 0, changes nothing (no name registered,
// no session ended) and says why in `refusal` (empty otherwise): for an
// empty name, and where no window can be shown (this thread or process) and
// the login needs one, that is unless options 1 or 4 let it end with 3.
// The caller reports it.
int32_t run_login(std::string_view application_name, int32_t options, std::string& refusal)
    REQUIRES(library_mutex);

// The same, the refusal's reason dropped (benchmarks and tests).
int32_t run_login(std::string_view application_name, int32_t options) REQUIRES(library_mutex);

// The number of users whose level in the application is not No Access,
// creating their missing level records on the way. While every user has
// his record the count only reads (it needs no write lock); else it is made
// again in one write transaction that adds every missing record. -1, after
// a box with the store's error, when the count could not be made (a read
// failed, the write transaction could not start, a write failed).
int32_t count_users_with_access(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
