// Running a program of the project as a real process, as an administrator
// would, and collecting what it wrote and how it ended.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>
#include <vector>

namespace warden::test {

struct ProcessResult {
  int status = -1;  // exit status; -1 when it did not exit normally
  int signal = 0;   // the signal that ended it (SIGABRT for an abort); 0 when none
  std::string out;
  std::string err;
};

// Runs `program` in `folder` with no display (DISPLAY, WAYLAND_DISPLAY and
// QT_QPA_PLATFORM removed), then the `env` entries set: they are applied
// after the removal, so they may name a display (a stale DISPLAY, say).
ProcessResult run_program(const std::string& program, const std::string& folder,
                          const std::map<std::string, std::string>& env = {});

// The same with `args` after the program's name and, when given, `input` as
// its standard input (a file, so the program sees no terminal); without it
// standard input is empty (/dev/null).
ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, const std::optional<std::string>& input,
                          const std::map<std::string, std::string>& env = {});

}  // namespace warden::test
