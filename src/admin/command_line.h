// Reading warden-admin's command line: the global options, the command and
// its arguments, checked against what each command takes. Apart from the
// commands themselves so that a usage error is found before anything is
// opened, and every command reads its options alike.
#pragma once

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace warden::admin {

// A command line that does not say what the command takes: exit status 2.
struct UsageError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CommandLine {
  bool help = false;                          // -h or --help where an option stands
  bool version = false;                       // --version where an option stands
  std::optional<std::string> folder;          // --folder DIR
  std::string command;                        // "apps", "users", ...
  std::vector<std::string> arguments;         // the command's positional arguments
  std::map<std::string, std::string> options; // "--app" -> "PAYROLL", by name without dashes
};

// Parses the arguments after the program name. Options take their value as
// the next argument or after '=' ("--app=PAYROLL"); "--" ends the options.
// Throws UsageError for an unknown command or option, a missing value, an
// option given twice, a missing required option or the wrong number of
// arguments. "-h" or "--help" where an option may stand (not as an option's
// value, not after "--") asks for help, "--version" likewise for the
// version: what follows is not read.
CommandLine parse_command_line(const std::vector<std::string>& args);

// The text --help prints.
const char* usage_text();

}  // namespace warden::admin
