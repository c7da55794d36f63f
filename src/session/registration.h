// register_application: registering a host application by name in the Names table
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
int32_t register_application(std::string_view name);

}  // namespace warden
