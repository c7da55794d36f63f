// Parsing of the demo's command line; the login flags add up to the options
// of the library's login, so --options and the named flags can be combined.
#include "command_line.h"

#include <charconv>

#include "warden/warden.hpp"

namespace demo {

// Walks the arguments once from left to right, folding each into a CommandLine that starts from
// its defaults. A flag with a value takes the next argument by advancing the index. The first bad
// argument ends the parse with a message in `error` and no result; on success `error` is left
// untouched. A repeated --name keeps the last one, while login options accumulate.
std::optional<CommandLine> parse_command_line(const std::vector<std::string>& arguments,
                                              std::string& error) {
  CommandLine line;
  for (size_t i = 0; i < arguments.size(); ++i) {
    const std::string& argument = arguments[i];
    // A value flag standing last has no value, so its branch does not match and it ends in the
    // "unknown or incomplete" error.
    const bool has_value = i + 1 < arguments.size();
    if (argument == "--name" && has_value) {
      line.application_name = arguments[++i];
      if (line.application_name.empty()) {
        error = "--name needs a non-empty application name";
        return std::nullopt;
      }
    } else if (argument == "--options" && has_value) {
      const std::string& text = arguments[++i];
      int32_t value = 0;
      auto [end, code] = std::from_chars(text.data(), text.data() + text.size(), value);
      // from_chars stops at the first character it cannot use, so the end check rejects "12x".
      // Empty text and numbers beyond int32_t come back as error codes; "-5" parses but is refused
      // as negative.
      if (code != std::errc() || end != text.data() + text.size() || value < 0) {
        error = "--options needs a number, not \"" + text + "\"";
        return std::nullopt;
      }
      // Combined bit by bit, not summed: --options 32 with --ignore-case stays 32, and with
      // --three-attempts gives 96.
      line.login_options |= value;
    } else if (argument == "--run-without-users") {
      line.login_options |= warden::login_options::run_without_users;
    } else if (argument == "--ignore-case") {
      line.login_options |= warden::login_options::ignore_password_case;
    } else if (argument == "--three-attempts") {
      line.login_options |= warden::login_options::three_attempts;
    } else if (argument == "--smoke") {
      line.smoke = true;
    } else if (argument == "--screenshot" && has_value) {
      line.screenshot_file = arguments[++i];
    } else if (argument == "--help" || argument == "-h") {
      line.help = true;
    } else {
      error = "unknown or incomplete argument \"" + argument + "\"";
      return std::nullopt;
    }
  }
  return line;
}

const char* usage_text() {
  return "usage: warden-demo [--name APPNAME] [--options N] [--run-without-users]\n"
         "                   [--ignore-case] [--three-attempts] [--smoke]\n"
         "  --name APPNAME       the application to log in to (default DEMO)\n"
         "  --options N          login options, added to the flags below\n"
         "  --run-without-users  option 1: run with every right while nobody has access\n"
         "  --ignore-case        option 32: passwords compared without regard to case\n"
         "  --three-attempts     option 64: at most three login attempts\n"
         "  --smoke              check every action, print the rights, no main window\n";
}

}  // namespace demo
