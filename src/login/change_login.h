// Change login: another user takes over a running application through the
// "Change User Login" window, without the host restarting. Separate from the
// login because it never creates or removes a session entry: it only
// rewrites an existing one after a successful switch.
#pragma once

#include <cstdint>

#include "common/library_lock.h"
#include "ui/toolkit.h"

namespace warden {

ui::WindowDef change_login_window_definition();

// WD_CHANGELOGIN: runs the window until it is closed. A user with the right
// login code and password (case-insensitive with the session's login option
// 32) and a level above No Access becomes the application's session user:
// its operator number, level and login code are rewritten and it returns
// response 1; otherwise nothing changes and it returns 2. An application
// without a session entry gets none: nobody can switch there.
int32_t run_change_login(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
