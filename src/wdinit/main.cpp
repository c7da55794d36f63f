// WdInit's program entry: chooses the Qt windows where there is a display,
// the terminal elsewhere, and turns a halt into the program's status.
#include <cstdio>

#include "ui/headless/headless_backend.h"
#include "ui/headless/terminal_driver.h"
#include "ui/qt/qt_backend.h"
#include "wdinit/wdinit.h"

int main() {
  using namespace warden::ui;
  if (qt::display_available()) {
    warden::wdinit::run();  // a halt shows its text and ends with status 1
    return 0;
  }
  headless::HeadlessBackend terminal;
  headless::TerminalDriver driver(stdout, stderr);
  terminal.set_driver(&driver);
  install_backend(&terminal);
  try {
    warden::wdinit::run();
  } catch (const headless::Halted& halted) {
    if (!halted.exit_text.empty()) std::fprintf(stderr, "%s\n", halted.exit_text.c_str());
    return 1;
  }
  return 0;
}
