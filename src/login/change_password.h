// Change password: the session user replaces his own password through the
// "Change User Password" window. Separate from the login windows because it
// is the one window of the session subsystem that writes a user's record.
#pragma once

#include <cstdint>

#include "common/library_lock.h"
#include "ui/toolkit.h"

namespace warden {

ui::WindowDef change_password_window_definition();

// WD_CHANGEPASSWORD: runs the window until it is closed. The old password
// is checked exactly (letter case always counts) against the session user's
// record; then the new password, typed twice alike and not blank, is stored
// as new verifiers when OK is pressed. A failed write is shown as a
// standard warning and leaves the window open; a record whose password
// another station changed meanwhile asks for the old password again. With
// auditing of use on, the window's use is logged. The response it returns
// is always 2; the host learns nothing from it.
int32_t run_change_password(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
