// register_application: registering a host application by name in the Names table
// and handing out its application number. Part of the library only (WdInit
// registers nothing).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "common/library_lock.h"

namespace warden {

// The application number of `name` (compared upper-cased), registering the
// name when it is new. Takes a use of the Names table that is never given
// back. A missing security file shows its message and ends the host. Any
// other failure (the file cannot be opened or read, the registration cannot
// run in its transaction or cannot be stored, no number is left) shows its
// message with the store's error and answers 0: a number that was not
// stored is never handed out.
int32_t register_application(std::string_view name) REQUIRES(library_mutex);

// The application number of `name` (compared as registration compares it)
// without registering it: 0 when no application of that name is
// registered, -1 when the Names table could not be read (the store's error
// says why). Needs the Names table open.
int32_t look_up_application(std::string_view name) REQUIRES(library_mutex);

// The number a new Names record gets, to be called inside the transaction
// that adds it: the count of Names records plus one, as every station
// counts. `area_of` is the application of a new area, 0 for a new
// application. 0 when none can be given: `none_left` tells a number out of
// the 16-bit range or already used by another name of the same kind (then
// the caller shows no_number_left_text()) from a failed count (then the
// store's error says why).
int32_t next_name_number(int32_t area_of, bool& none_left) REQUIRES(library_mutex);

// The warning for a registration that found no free number.
std::string no_number_left_text(std::string_view name);

}  // namespace warden
