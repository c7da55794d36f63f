// The screen lock: a black window over the whole screen with the small
// "User Screen Lock" window on top, until the session user types his
// password. Separate from the other login windows because it owns the
// library's only timer and refuses to be closed.
#pragma once

#include <cstdint>

#include "common/library_lock.h"
#include "ui/toolkit.h"

namespace warden {

ui::WindowDef black_window_definition();
ui::WindowDef screen_lock_window_definition();

// The lock window's timer: 60 seconds, in hundredths.
inline constexpr int kLockMoveInterval = 6000;
// Where a tick moves the lock window to: x and y drawn separately from these
// ranges (dialog units, both ends included).
inline constexpr int kLockLowestX = 1, kLockHighestX = 185;
inline constexpr int kLockLowestY = 1, kLockHighestY = 140;

// WD_LOCKSCREEN: returns when the session user's password has been typed
// (case-insensitive with the session's login option 32; response 1), or
// when a close-down request came while Esc was not the last key pressed
// (response 2). Esc and the close command are refused. Only the session
// user's password lifts the lock: an application without a logged-in user
// stays locked until a close-down. Nothing is written.
int32_t run_screen_lock(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
