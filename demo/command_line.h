// The demo's command line: the application name, the login options and the
// ways to run without the main window (smoke checks, a screenshot).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace demo {

struct CommandLine {
  std::string application_name = "DEMO";
  int32_t login_options = 0;
  bool smoke = false;            // checks every action, prints them, no window
  std::string screenshot_file;   // saves the main window there and ends
  bool help = false;
};

// The parsed command line, or nothing (with `error` set) when it is wrong.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error);

const char* usage_text();

}  // namespace demo
