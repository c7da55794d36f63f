// Reading the installation settings; see settings.h. The built-in key values
// are sums of constants so that neither key stands whole in the binary.
#include "store/settings.h"

#include <libpq-fe.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "common/library_lock.h"
#include "common/text.h"
#include "platform/ini.h"
#include "platform/platform.h"

namespace warden {
namespace {

constexpr uint32_t kStoreKeyParts[3] = {0x1F3A5C7Eu, 0x2B4D6F81u, 0x05060708u};
constexpr uint32_t kCryptKeyParts[2] = {0x3C5A7E91u, 0x11223344u};

std::optional<Settings> loaded GUARDED_BY(library_mutex);

// Decimal, or hexadecimal after "0x": a leading zero is no octal prefix
// here (010 is ten), as an administrator who writes it means.
std::optional<uint32_t> parse_key(const std::string& text) {
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const std::string digits = hex ? text.substr(2) : text;
  if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") != std::string::npos)
    return std::nullopt;
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(digits.c_str(), &end, hex ? 16 : 10);
  if (errno == ERANGE || value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<uint32_t>(value);
}

uint32_t key_setting(const char* name, uint32_t fallback, std::vector<std::string>& problems) {
  const std::string text = read_warden_setting(name);
  if (text.empty()) return fallback;
  if (const std::optional<uint32_t> value = parse_key(text)) return *value;
  // Said aloud: a key that cannot be read would otherwise silently scramble
  // with the built-in one.
  problems.push_back("Warden.Ini: the " + std::string(name) + " \"" + text +
                     "\" is not a number (write it in decimal, or in hexadecimal after 0x); the built-in key is used.");
  return fallback;
}

Settings read_settings() {
  Settings s{};
  s.store_key = key_setting("storekey", kStoreKeyParts[0] + kStoreKeyParts[1] + kStoreKeyParts[2], s.problems);
  s.crypt_key = key_setting("cryptkey", kCryptKeyParts[0] + kCryptKeyParts[1], s.problems);
  s.wal_journal = upper(read_warden_setting("journal")) == "WAL";
  const std::string driver = upper(read_warden_setting("driver"));
  s.postgresql = driver == "POSTGRESQL";
  if (!driver.empty() && driver != "SQLITE" && !s.postgresql)
    s.problems.push_back("Warden.Ini: the driver \"" + read_warden_setting("driver") +
                         "\" is not known (sqlite or postgresql); the data file is used.");
  // A password in it is refused where the server is first needed (see
  // connection_password_refusal), not merely said here.
  s.connection = read_warden_setting("connection");
  return s;
}

// What a string libpq cannot read may still hold: the word in any case or
// percent-encoded, or a URI's user:secret@ (libpq reads "postgresql://"
// in lower case only, so "POSTGRESQL://" is such a string).
bool mentions_password(const std::string& connection) {
  std::string text;
  for (size_t i = 0; i < connection.size(); ++i) {
    const auto hex = [&](size_t at) {
      return at < connection.size() && std::isxdigit(static_cast<unsigned char>(connection[at]));
    };
    if (connection[i] == '%' && hex(i + 1) && hex(i + 2)) {
      text += static_cast<char>(std::stoi(connection.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      text += connection[i];
    }
  }
  text = upper(text);
  if (text.find("PASSWORD") != std::string::npos) return true;
  const size_t scheme = text.find("://");
  if (scheme == std::string::npos) return false;
  const std::string authority = text.substr(scheme + 3, text.find_first_of("/?", scheme + 3) - (scheme + 3));
  const size_t at = authority.rfind('@');
  return at != std::string::npos && authority.find(':') < at;
}

}  // namespace

bool connection_names_password(const std::string& connection) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(connection.c_str(), &error);
  PQfreemem(error);
  if (!options) return mentions_password(connection);
  bool named = false;
  for (PQconninfoOption* o = options; o->keyword; ++o)
    if (std::string_view(o->keyword) == "password" && o->val && *o->val) named = true;
  PQconninfoFree(options);
  return named;
}

std::string connection_password_refusal(const std::string& connection) {
  if (!connection_names_password(connection)) return {};
  return "the connection names a password, which is refused: keep it in libpq's password file "
         "(~/.pgpass or PGPASSFILE), or log in with a client certificate";
}

std::string local_ini_path() {
  // The working directory always holds a separator here, so the INI file
  // follows it after one more; at the root that gives "//Warden.Ini".
  return std::string(clip(platform::current_folder())) + "/Warden.Ini";
}

std::string system_ini_path() { return platform::system_config_folder() + "/Warden.Ini"; }

std::string read_warden_setting(const char* key) {
  std::string value = platform::read_ini(local_ini_path(), "Warden", key);
  if (clip(value).empty()) value = platform::read_ini(system_ini_path(), "Warden", key);
  return std::string(clip(value));
}

const Settings& settings() {
  if (!loaded) loaded = read_settings();
  return *loaded;
}

void reload_settings() { loaded = read_settings(); }

}  // namespace warden
