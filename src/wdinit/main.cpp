// WdInit's program entry: chooses the Qt windows where there is a display,
// the terminal elsewhere, and turns a halt into the program's status.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/headless/headless_backend.h"
#include "ui/headless/terminal_driver.h"
#include "ui/qt/qt_backend.h"
#include "wdinit/wdinit.h"

namespace {
// Offscreen Qt draws windows nobody sees; write to the terminal then.
bool someone_can_see_windows() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (std::strcmp(platform, "offscreen") == 0 || std::strcmp(platform, "minimal") == 0))
    return false;
  return warden::ui::qt::display_available();
}
}  // namespace

int main() {
  using namespace warden::ui;
  if (someone_can_see_windows()) {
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
