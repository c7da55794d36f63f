// INI reading on inih; see ini.h.
#include "platform/ini.h"

#include <ini.h>
#include <strings.h>

#include <cctype>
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

int on_ini_line(void* user, const char* section, const char* name, const char* value) {
  auto* query = static_cast<IniQuery*>(user);
  // The first entry wins, as with a Windows INI reader.
  if (!query->found && same_name(query->section, section) && same_name(query->key, name))
    query->found = trimmed(value);
  return 1;
}
}  // namespace

std::string read_ini(const std::string& path, std::string_view section, std::string_view key,
                     std::string_view fallback) {
  IniQuery query{section, key, std::nullopt};
  // A parse error on some line still leaves the entries before and after it.
  if (ini_parse(path.c_str(), on_ini_line, &query) < 0) return std::string(fallback);
  return query.found ? *query.found : std::string(fallback);
}

}  // namespace warden::platform
