// The set-access window "Set User Access", behind WD_SETACCESS: a Supervisor
// switches up to eight named rights of one program area on or off, user by
// user, among the users with the Operator level in the application.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include "common/library_lock.h"


namespace warden {

// The access columns of the window: column k (1 to 8) shows and switches
// bit k-1 of the area's access value.
inline constexpr int kAccessColumns = 8;
inline constexpr std::size_t kAccessTitleWidth = 6;

struct AccessTitles {
  // Titles of access columns 1 to 8, each at most 6 characters; empty when
  // not given.
  std::array<std::string, kAccessColumns> titles;
  // Bit k-1 set when the caller gave a title (possibly empty) for column k.
  uint32_t defined = 0;
};

// Splits the titles at "|": every piece up to the eighth defines a column
// (an empty string, an empty piece and the piece after a trailing "|"
// included) with its first 6 characters as title; the rest is ignored.
AccessTitles split_access_titles(std::string_view titles);

// Shows the window for the area of `application` (compared upper-cased,
// registered silently when new) with the "|"-joined right titles; returns
// when it closes, or at once without a window when the session of the
// application is not at Supervisor level.
void run_set_access(int32_t application, std::string_view area, std::string_view titles)
    REQUIRES(library_mutex);

}  // namespace warden

