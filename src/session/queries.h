// The questions about the current user behind WD_CURRENTLEVEL,
// WD_CURRENTLOGIN and WD_CURRENTNAME. An application without a session
// gets level 0 and empty texts.
#pragma once

#include <cstdint>
#include <string>
#include "common/library_lock.h"

namespace warden {

// The session user's level, 0 without a session.
int32_t current_level(int32_t application) REQUIRES(library_mutex);

// The session user's login code, blank padded to 256 characters; empty
// when there is no session, no such user or no Operators table.
std::string current_login(int32_t application) REQUIRES(library_mutex);

// The session user's first name (trailing blanks cut), a blank and his
// surname as stored; empty as for current_login.
std::string current_name(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
