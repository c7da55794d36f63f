// warden-admin's command line; see command_line.h.
#include "admin/command_line.h"

#include <set>

#include "common/text.h"

namespace warden::admin {
namespace {

struct CommandForm {
  const char* name;
  std::vector<const char*> arguments;  // names, for the messages
  std::set<std::string> options;       // the options it takes
  std::set<std::string> required;      // those it needs
  std::set<std::string> flags = {};    // options it takes without a value
};

const std::vector<CommandForm>& commands() {
  static const std::vector<CommandForm> forms = {
      {"apps", {}, {}, {}},
      {"users", {}, {"app"}, {}},
      {"add-user", {"LOGIN"}, {"first", "surname", "app", "level", "workgroup"}, {"first", "surname"}},
      {"set-level", {"LOGIN", "LEVEL"}, {"app"}, {"app"}},
      {"set-workgroup", {"LOGIN", "N"}, {"app"}, {"app"}},
      {"reset-password", {"LOGIN"}, {}, {}},
      {"delete-user", {"LOGIN"}, {}, {}},
      {"audit", {}, {"format", "from", "to", "app", "user"}, {}},
      {"check", {}, {}, {}},
      {"rebuild-keys", {}, {}, {}},
      {"copy", {}, {"to", "from", "replace"}, {}, {"replace"}},
  };
  return forms;
}

const CommandForm* find_command(const std::string& name) {
  for (const CommandForm& form : commands())
    if (name == form.name) return &form;
  return nullptr;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  const CommandForm* form = nullptr;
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
      line = CommandLine{};
      (arg == "--version" ? line.version : line.help) = true;
      return line;
    }
    if (options_end || arg.size() < 3 || arg.compare(0, 2, "--") != 0) {
      if (!form) {
        form = find_command(arg);
        if (!form) throw UsageError("unknown command '" + printable_text(arg) + "'");
        line.command = arg;
      } else {
        line.arguments.push_back(arg);
      }
      continue;
    }
    std::string name = arg.substr(2), value;
    const size_t equals = name.find('=');
    const bool inline_value = equals != std::string::npos;
    if (inline_value) {
      value = name.substr(equals + 1);
      name.resize(equals);
    }
    // --folder belongs before the command; each command has its own options.
    const bool global = !form && name == "folder";
    if (!global && (!form || !form->options.count(name)))
      throw UsageError("unknown option '--" + printable_text(name) + "'" +
                       (form ? " for " + line.command : std::string()));
    const bool flag = form && form->flags.count(name);
    if (flag && inline_value) throw UsageError("option '--" + name + "' takes no value");
    if (!inline_value && !flag) {
      if (i + 1 >= args.size()) throw UsageError("option '--" + name + "' needs a value");
      value = args[++i];
    }
    if (global) {
      if (line.folder) throw UsageError("option '--folder' given twice");
      if (value.empty()) throw UsageError("option '--folder' needs a folder");
      line.folder = value;
    } else if (!line.options.emplace(name, value).second) {
      throw UsageError("option '--" + name + "' given twice");
    }
  }
  if (!form) throw UsageError("no command given");
  if (line.arguments.size() != form->arguments.size()) {
    std::string expected;
    for (const char* a : form->arguments) expected += std::string(" ") + a;
    throw UsageError(line.command + " takes " +
                     (expected.empty() ? std::string("no arguments") : "the arguments" + expected));
  }
  for (const std::string& required : form->required)
    if (!line.options.count(required)) throw UsageError(line.command + " needs --" + required);
  if (line.command == "copy" && line.options.count("to") == line.options.count("from"))
    throw UsageError("copy needs either --to CONNECTION or --from CONNECTION");
  return line;
}

const char* usage_text() {
  return "Usage: warden-admin [--folder DIR] COMMAND [ARGUMENTS]\n"
         "\n"
         "Administers the Warden data file of a data folder (or its tables on a server)\n"
         "without a display. The folder is found as the library finds it (Warden.Ini in\n"
         "the working directory, then the system's), unless --folder names it.\n"
         "\n"
         "Commands:\n"
         "  apps                                  list the registered applications\n"
         "  users [--app NAME]                    list the users (with their level and\n"
         "                                        workgroup in NAME)\n"
         "  add-user LOGIN --first F --surname S [--app NAME [--level LEVEL] [--workgroup N]]\n"
         "                                        add a user; his first password is LOGIN\n"
         "  set-level LOGIN --app NAME LEVEL      LEVEL: supervisor, operator, inquirer, none\n"
         "  set-workgroup LOGIN --app NAME N      N: a number of at most six digits\n"
         "  reset-password LOGIN                  set a new password, read twice without\n"
         "                                        echo from a terminal, else one line of\n"
         "                                        standard input\n"
         "  delete-user LOGIN                     delete a user (not the last Supervisor\n"
         "                                        of an application others still use)\n"
         "  audit [--format csv|jsonl] [--from DATE] [--to DATE] [--app NAME] [--user LOGIN]\n"
         "                                        the audit trail; DATE is yyyymmdd or\n"
         "                                        yyyy-mm-dd\n"
         "  check                                 check the file (or schema), its tables,\n"
         "                                        keys and store key\n"
         "  rebuild-keys                          rebuild the tables' keys\n"
         "  copy --to CONNECTION [--replace]      copy the tables to the server CONNECTION\n"
         "                                        (a libpq connection string)\n"
         "  copy --from CONNECTION [--replace]    copy the tables from the server\n"
         "                                        CONNECTION into the current data\n"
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
