// WdInit: creates the security data file, with its four tables, in the data
// folder that Warden.Ini names. A table that exists is only opened; nothing
// is ever written into a table.
#pragma once

#include <string>

#include "ui/toolkit.h"

namespace warden::wdinit {

// The window that reports the file is ready.
ui::WindowDef window_definition();

// The whole run on the installed backend: folder search, open or create the
// four tables, the window, close. Returns when the window closes; failures
// end the program through the standard warnings (halt).
void run();

}  // namespace warden::wdinit
