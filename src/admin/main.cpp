// warden-admin's program entry: the headless toolkit with a terminal driver
// (there is never a display to use), so the boxes the library's own code
// shows go to standard error, and a halt becomes status 1.
#include <cstdio>

#include "admin/admin.h"
#include "store/security_tables.h"
#include "ui/headless/headless_backend.h"
#include "ui/headless/terminal_driver.h"

int main(int argc, char** argv) {
  using namespace warden::ui;
  headless::HeadlessBackend terminal;
  // Standard output carries only the command's data.
  headless::TerminalDriver driver(stderr, stderr);
  terminal.set_driver(&driver);
  install_backend(&terminal);
  int status = warden::admin::kFailure;
  try {
    status = warden::admin::run(std::vector<std::string>(argv + 1, argv + argc));
  } catch (const headless::Halted& halted) {
    if (!halted.exit_text.empty()) std::fprintf(stderr, "%s\n", halted.exit_text.c_str());
    status = warden::admin::kFailure;
  }
  warden::reset_security_tables();
  return status;
}
