// INI reading on inih; see ini.h.
#include "platform/ini.h"

#include <ini.h>
#include <strings.h>

#include <cctype>
#include <fstream>
#include <optional>

namespace warden::platform {

namespace {
struct IniQuery {
  std::string_view section;
  std::string_view key;
  std::optional<std::string> found;
};

bool same_name(std::string_view a, const char* b) {
  return a.size() == std::char_traits<char>::length(b) &&
         strncasecmp(a.data(), b, a.size()) == 0;
}

std::string trimmed(const char* text) {
  std::string_view v(text);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.front()))) v.remove_prefix(1);
  while (!v.empty() && std::isspace(static_cast<unsigned char>(v.back()))) v.remove_suffix(1);
  return std::string(v);
}

// A value written in double quotes stands for what is inside them.
std::string unquoted(std::string value) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
  return value;
}

int on_ini_line(void* user, const char* section, const char* name, const char* value) {
  auto* query = static_cast<IniQuery*>(user);
  // The first entry wins, as with a Windows INI reader.
  if (!query->found && same_name(query->section, section) && same_name(query->key, name))
    query->found = unquoted(trimmed(value));
  return 1;
}

// The file with the blanks before each line taken away: a Windows INI
// reader ignores them, where inih would join an indented line to the one
// above it. Nothing when the file cannot be read.
std::optional<std::string> without_indents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text, line;
  while (std::getline(in, line)) {
    size_t first = line.find_first_not_of(" \t");
    text.append(first == std::string::npos ? std::string_view() : std::string_view(line).substr(first));
    text += '\n';
  }
  return text;
}
}  // namespace

std::string read_ini(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view fallback) {
  IniQuery query{section, key, std::nullopt};
  const std::optional<std::string> text = without_indents(path);
  // A parse error on some line still leaves the entries before and after it.
  if (!text || ini_parse_string(text->c_str(), on_ini_line, &query) < 0) return std::string(fallback);
  return query.found ? *query.found : std::string(fallback);
}

}  // namespace warden::platform
