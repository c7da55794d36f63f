// The toolkit's services that both backends share: the backend in use,
// message text lines, INI reading, and the default random numbers, date,
// clock and folders (the headless backend overrides those for tests).
#include <ini.h>
#include <strings.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <random>

#include "ui/qt/qt_backend.h"
#include "ui/toolkit.h"

#ifndef WARDEN_SYSCONFDIR
#define WARDEN_SYSCONFDIR "/etc/warden"
#endif
#ifndef WARDEN_SYSDATADIR
#define WARDEN_SYSDATADIR "/var/lib/warden"
#endif

namespace warden::ui {
namespace {
Backend* installed = nullptr;

std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}
}  // namespace

Backend& backend() {
  if (!installed) installed = &qt::backend();
  return *installed;
}

void install_backend(Backend* b) { installed = b; }

int32_t message_box(const MessageBox& box) { return backend().message_box(box); }

void halt(const std::string& exit_text) {
  backend().halt(exit_text);
  std::abort();  // a backend's halt never returns
}

std::vector<std::string> message_lines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '|')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

int32_t Backend::random(int32_t low, int32_t high) {
  static std::mt19937 engine{std::random_device{}()};
  if (high < low) std::swap(low, high);
  return std::uniform_int_distribution<int32_t>(low, high)(engine);
}

int32_t Backend::today() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

int32_t Backend::clock() {
  using namespace std::chrono;
  auto now = system_clock::now();
  std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  auto hundredths =
      duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return local.tm_hour * 1000000 + local.tm_min * 10000 + local.tm_sec * 100 +
         static_cast<int32_t>(hundredths);
}

std::string Backend::current_folder() {
  std::string buffer(4096, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return {};
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::string Backend::system_config_folder() {
  return env_or("WARDEN_SYSCONFDIR", WARDEN_SYSCONFDIR);
}

std::string Backend::system_data_folder() {
  return env_or("WARDEN_SYSDATADIR", WARDEN_SYSDATADIR);
}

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

}  // namespace warden::ui
