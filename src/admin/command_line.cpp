// warden-admin's command line; see command_line.h.
#include "admin/command_line.h"

#include <set>

#include "common/text.h"

namespace warden::admin {
namespace {

// The pointer leads into the caller's vector and holds only while that vector lives unchanged. No
// match gives nullptr, which both callers turn into a UsageError.
const Command* find_command(const std::string& name, const std::vector<Command>& commands) {
  for (const Command& command : commands)
    if (name == command.name) return &command;
  return nullptr;
}

// Where a command's description starts in the help's command list.
constexpr size_t kDescriptionColumn = 40;

// A command's help line: the form, then the description beside it (below
// it when the form reaches the column), its further lines below at the column.
std::string help_lines(const CommandHelp& help) {
  std::string text = std::string("  ") + help.form;
  // The two leading spaces count: a form of 10 characters is padded with 28 spaces, while one of
  // 38 already reaches the column and sends the description to the next line.
  text += text.size() < kDescriptionColumn ? std::string(kDescriptionColumn - text.size(), ' ')
                                           : "\n" + std::string(kDescriptionColumn, ' ');
  for (const char* c = help.description; *c; ++c) {
    text += *c;
    if (*c == '\n') text.append(kDescriptionColumn, ' ');
  }
  return text + "\n";
}

}  // namespace

// One pass over the arguments sorts them into command, arguments and options; form stays null
// until the command is met and from then on decides which options are valid. Counts and required
// options are checked after the pass, because options may stand before or after the arguments.
CommandLine parse_command_line(const std::vector<std::string>& args, const std::vector<Command>& commands) {
  CommandLine line;
  const Command* form = nullptr;
  bool options_end = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (!options_end && arg == "--") {
      options_end = true;
      continue;
    }
    // Only where an option stands: an option's value or an argument after
    // "--" that reads "-h" is that value or argument, never a request.
    if (!options_end && (arg == "--help" || arg == "-h" || arg == "--version")) {
      // Drops what was read so far and skips the closing checks, so help works without a command.
      // A mistake earlier on the line has already thrown by then.
      line = CommandLine{};
      (arg == "--version" ? line.version : line.help) = true;
      return line;
    }
    // Anything not starting with two dashes is positional, even "-x", which before the command is
    // reported as an unknown command.
    if (options_end || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      if (!form) {
        form = find_command(arg, commands);
        if (!form) throw UsageError("unknown command '" + printable_text(arg) + "'");
        line.command = arg;
      } else {
        line.arguments.push_back(arg);
      }
      continue;
    }
    std::string name = arg.substr(2), value;
    // Only the first equals sign separates: "--app=A=B" gives the name app and the value "A=B".
    const size_t equals = name.find('=');
    const bool inline_value = equals != std::string::npos;
    if (inline_value) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // --folder belongs before the command; each command has its own options.
    const bool global = !form && name == "folder";
    // Testing form first matters, as it is null before the command, where folder is the only
    // option accepted.
    if (!global && (!form || !form->options.count(name)))
      throw UsageError("unknown option '--" + printable_text(name) + "'" +
                       (form ? " for " + line.command : std::string()));
    // A flag is stored with an empty value, so its presence in the map is what tells that it was
    // given. A flag must also be listed in the command's options, or the check above refuses it.
    const bool flag = form && form->flags.count(name);
    if (flag && inline_value) throw UsageError("option '--" + name + "' takes no value");
    if (!inline_value && !flag) {
      if (i + 1 >= args.size()) throw UsageError("option '--" + name + "' needs a value");
      // The next argument is taken whatever it looks like, so "--app --help" sets app to "--help".
      // Advancing i keeps the loop from reading it again.
      value = args[++i];
    }
    if (global) {
      if (line.folder) throw UsageError("option '--folder' given twice");
      // Only folder refuses an empty value; "--app=" is stored as an empty text.
      if (value.empty()) throw UsageError("option '--folder' needs a folder");
      line.folder = value;
    } else if (!line.options.emplace(name, value).second) {
      throw UsageError("option '--" + name + "' given twice");
    }
  }
  if (!form) throw UsageError("no command given");
  // The names in the table serve for the message; only their number is compared.
  if (line.arguments.size() != form->arguments.size()) {
    std::string expected;
    for (const char* a : form->arguments) expected += std::string(" ") + a;
    throw UsageError(line.command + " takes " +
                     (expected.empty() ? std::string("no arguments") : "the arguments" + expected));
  }
  for (const std::string& required : form->required)
    if (!line.options.count(required)) throw UsageError(line.command + " needs --" + required);
  // Each count is 0 or 1, so equal counts mean that both were given or neither.
  if (line.command == "copy" && line.options.count("to") == line.options.count("from"))
    throw UsageError("copy needs either --to CONNECTION or --from CONNECTION");
  return line;
}

// The line keeps only the command's name, hence the second lookup. After a help or version request
// that name is empty and this throws, so those two must be handled first.
const Command& command_of(const CommandLine& line, const std::vector<Command>& commands) {
  const Command* command = find_command(line.command, commands);
  if (!command) throw UsageError("unknown command '" + printable_text(line.command) + "'");
  return *command;
}

std::string usage_text(const std::vector<Command>& commands) {
  std::string text =
      "Usage: warden-admin [--folder DIR] COMMAND [ARGUMENTS]\n"
      "\n"
      "Administers the Warden data file of a data folder (or its tables on a server)\n"
      "without a display. The folder is found as the library finds it (Warden.Ini in\n"
      "the working directory, then the system's), unless --folder names it.\n"
      "\n"
      "Commands:\n";
  // The table's order is the order shown, and a command with no help lines does not appear.
  for (const Command& command : commands)
    for (const CommandHelp& help : command.help) text += help_lines(help);
  // These option lines are padded by hand to kDescriptionColumn and must be changed along with it.
  return text +
         "\n"
         "Options:\n"
         "  -h, --help                            show this text (where an option may stand)\n"
         "  --version                             show the version\n"
         "  --                                    ends the options: what follows are arguments\n"
         "\n"
         "With driver=postgresql in Warden.Ini the tables are those of the server that\n"
         "its connection= names. copy refuses a target that has records unless\n"
         "--replace is given, which deletes them first.\n"
         "Only add-user --app and set-level --app register an application that is new.\n"
         "Every change writes an audit entry. Exit status: 0 success, 1 failure, 2 usage.\n";
}

}  // namespace warden::admin
