// The rules that keep every application administrable, and the limits of a
// user's fields, as the user form applies them. They live apart from the
// form so that warden-admin keeps exactly the same rules without a window.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "users/user_census.h"

namespace warden {

// The largest workgroup number either way: six digits fit the entry.
inline constexpr int kWorkgroupDigits = 6;
inline constexpr int32_t kLargestWorkgroup = 999999;

// The workgroup a text gives (blank: 0, a leading '+' allowed, blanks around
// it ignored); nothing when it is not a number of at most six digits.
std::optional<int32_t> parse_workgroup(std::string_view text);

// True when the text, trailing blanks aside, fits a field of `width` bytes
// whole: a name or login is never stored cut.
bool fits_field(std::string_view text, int width);

// A new user of an application that has no Supervisor yet must be one.
bool new_user_must_be_supervisor(const Census& census);

// The level of a user whose level is `stored` is fixed at Supervisor: he is
// the application's last one and others still have access.
bool level_fixed_at_supervisor(const Census& census, int32_t stored);

// True when a user may go from level `stored` to `wanted`: not when his
// level is fixed, and the only Supervisor may give up his access (No
// Access) but not step down to Operator or Inquirer.
bool level_change_allowed(const Census& census, int32_t stored, int32_t wanted);

// True when a user of level `stored` may be deleted: not the last
// Supervisor of an application whose other users still have access.
bool delete_allowed(const Census& census, int32_t stored);

// What refuses the deletion of the last Supervisor ('|' breaks lines).
inline constexpr const char* kLastSupervisorText =
    "You cannot delete the last supervisor before |deleting all the other users, or "
    "setting their |access to `No Access`.";

}  // namespace warden
