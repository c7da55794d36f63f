// Reading warden-admin's command line: the global options, the command and
// its arguments, checked against what each command takes. Apart from the
// commands themselves so that a usage error is found before anything is
// opened, and every command reads its options alike. The commands come as
// one table (the caller's), from which the help's command list is made too.
#pragma once

#include <map>
#include <optional>
#include <set>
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

// One line of the help's command list: the command's form, and what it
// does ("\n" between the description's lines).
struct CommandHelp {
  const char* form;
  const char* description;
};

// One command: what it takes, how the help shows it and what runs it.
struct Command {
  const char* name;
  std::vector<const char*> arguments = {};  // names, for the messages
  std::set<std::string> options = {};       // the options it takes
  std::set<std::string> required = {};      // those it needs
  std::set<std::string> flags = {};         // options it takes without a value
  std::vector<CommandHelp> help = {};       // its lines in the command list, in order
  int (*run)(const CommandLine& line) = nullptr;  // the exit status
};

// Parses the arguments after the program name for one of `commands`.
// Options take their value as the next argument or after '='
// ("--app=PAYROLL"); "--" ends the options. Throws UsageError for an
// unknown command or option, a missing value, an option given twice, a
// missing required option or the wrong number of arguments. "-h" or
// "--help" where an option may stand (not as an option's value, not after
// "--") asks for help, "--version" likewise for the version: what follows
// is not read.
CommandLine parse_command_line(const std::vector<std::string>& args, const std::vector<Command>& commands);

// The command of `line` among `commands` (one parse_command_line accepted).
const Command& command_of(const CommandLine& line, const std::vector<Command>& commands);

// The text --help prints, its command list made from `commands`.
std::string usage_text(const std::vector<Command>& commands);

}  // namespace warden::admin
