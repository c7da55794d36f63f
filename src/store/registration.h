// WD_REGISTER: registering a host application by name in the Names table
// and handing out its application number. Part of the library only (WdInit
// registers nothing).
#pragma once

#include <cstdint>
#include <string_view>

namespace warden {

// The application number of `name` (compared upper-cased), registering the
// name when it is new. Takes a use of the Names table that is never given
// back. A missing security file shows its message and ends the host; any
// other open failure shows "File Error 2 Names :" and goes on.
int32_t WD_REGISTER(std::string_view name);

// Finds the record of `hashnumber` 0 (an application) or of an area whose
// stored name is `stored_name` (scrambled, 43 characters) and application
// `appnumber`, in one transaction with adding it when missing: a new record
// gets the number of records plus 1. When another station added the same
// name first, its number is used. Leaves the record in `nam`; returns its
// number (application number, or the area's hash number).
int32_t find_or_add_name(std::string_view stored_name, int16_t appnumber, bool is_area);

}  // namespace warden
