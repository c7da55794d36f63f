// The login: WD_LOGINOPT's start-up (registration, session entry, Access
// table, counting the users with access) and the "User Login" window.
#pragma once

#include <cstdint>
#include <string_view>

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
// access and options 1 or 4 say to run without users.
int32_t run_login(std::string_view application_name, int32_t options);

// The number of users whose level in the application is not No Access,
// creating their missing level records on the way. While every user has
// his record the count only reads (it needs no write lock); else it is made
// again in one write transaction that adds every missing record. -1, after
// a box with the store's error, when the count could not be made (a read
// failed, the write transaction could not start, a write failed).
int32_t count_users_with_access(int32_t application);

}  // namespace warden
