// The smoke run: every action's access check, printed one per line, without
// the main window, so a script can run the demo without a display.
#pragma once

namespace demo {

class DemoSession;

// Prints who is logged in and "Orders/Open: 0x7fffffff" for every action.
void run_smoke_checks(const DemoSession& session);

}  // namespace demo
