// WdInit's program entry: chooses the Qt windows where there is a display,
// the terminal elsewhere, and turns a halt into the program's status.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ui/headless/headless_backend.h"
#include "ui/headless/terminal_driver.h"
#include "ui/qt/qt_display.h"
#include "wdinit/wdinit.h"

namespace {
// Offscreen Qt draws windows nobody sees, and a display that cannot be
// opened (a stale DISPLAY over ssh or sudo) shows nothing: write to the
// terminal then.
bool someone_can_see_windows() {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && (std::strncmp(platform, "offscreen", 9) == 0 || std::strncmp(platform, "minimal", 7) == 0))
    return false;
  return warden::ui::qt::probe_display().reachable;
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
  // Which file this was, for the administrator's records and scripts.
  std::printf("%s\n", warden::wdinit::data_file_path().c_str());
  return 0;
}
