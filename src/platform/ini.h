// Reading one value from an INI file, the way a Windows INI reader does.
// Separate from the settings because WdInit and the library both read
// Warden.Ini through it. Safe from any thread.
#pragma once

#include <string>
#include <string_view>

namespace warden::platform {

// The value of `key` in `section` of the INI file at `path`: blanks before
// a line ignored, section and key names compared without regard to case,
// blanks around the value and one pair of double quotes around it dropped,
// the first entry winning; `fallback` when the file, section or key is
// missing or the file cannot be read.
std::string read_ini(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view fallback = {});

}  // namespace warden::platform
