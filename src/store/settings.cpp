// Reading the installation settings; see settings.h. The built-in key values
// are sums of constants so that neither key stands whole in the binary.
#include "store/settings.h"

#include <cstdlib>
#include <optional>

#include "common/text.h"
#include "platform/ini.h"
#include "platform/platform.h"

namespace warden {
namespace {

constexpr uint32_t kStoreKeyParts[3] = {0x1F3A5C7Eu, 0x2B4D6F81u, 0x05060708u};
constexpr uint32_t kCryptKeyParts[2] = {0x3C5A7E91u, 0x11223344u};

std::optional<Settings> loaded;

uint32_t key_setting(const char* name, uint32_t fallback) {
  std::string text = read_warden_setting(name);
  if (text.empty()) return fallback;
  char* end = nullptr;
  unsigned long long value = std::strtoull(text.c_str(), &end, 0);
  // A value that is not a number would silently scramble with a wrong key.
  if (end == text.c_str() || *end != '\0' || value > 0xFFFFFFFFull) return fallback;
  return static_cast<uint32_t>(value);
}

Settings read_settings() {
  Settings s{};
  s.store_key = key_setting("storekey", kStoreKeyParts[0] + kStoreKeyParts[1] + kStoreKeyParts[2]);
  s.crypt_key = key_setting("cryptkey", kCryptKeyParts[0] + kCryptKeyParts[1]);
  s.wal_journal = upper(read_warden_setting("journal")) == "WAL";
  return s;
}

}  // namespace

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
