// WdInit's program entry: chooses the Qt windows where there is a display,
// the terminal elsewhere, and turns a halt into the program's status.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "common/build_variant.h"
#include "store/security_tables.h"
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

const char* program_name() { return warden::compatibility_build ? "wdinit" : "wdinit15"; }

void usage(std::FILE* to) {
  std::fprintf(to,
               "Usage: %s [--folder DIR]\n"
               "Creates the Warden security file (Ward.db) with its four tables in the data\n"
               "folder that Warden.Ini names (or DIR), or completes one that lacks tables.\n"
               "A complete file is left as it is.\n"
               "\n"
               "  --folder DIR  use DIR as the data folder instead of Warden.Ini's path\n"
               "  --help        show this text\n"
               "  --version     show the version\n"
               "\n"
               "Exit status: 0 done, 1 failed, 2 usage error.\n",
               program_name());
}

// The arguments: 0 to go on, else the exit status (nothing is created).
int read_arguments(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--help" || argument == "-h") {
      usage(stdout);
      return -1;
    }
    if (argument == "--version") {
      std::printf("%s (Warden) %s\n", program_name(), WARDEN_VERSION);
      return -1;
    }
    if (argument == "--folder" && i + 1 < argc && argv[i + 1][0] != '\0') {
      warden::use_data_folder(argv[++i]);
      continue;
    }
    std::fprintf(stderr, "%s: %s\n", program_name(),
                 argument == "--folder" ? "--folder needs a folder" : ("unknown argument: " + argument).c_str());
    usage(stderr);
    return 2;
  }
  return 0;
}

int main(int argc, char** argv) {
  using namespace warden::ui;
  if (const int status = read_arguments(argc, argv)) return status < 0 ? 0 : status;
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
  std::printf("%s\n", warden::data_file_path().c_str());
  return 0;
}
