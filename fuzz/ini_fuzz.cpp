// The libFuzzer target of the INI reader: each input is a Warden.Ini,
// written to a temporary folder made once per process, read for every key
// the system reads and then through the settings, as a login reads it
// (the connection string's password check included).
//
// Besides not crashing, the reader must keep what read_ini() promises: a
// value is one line, and section and key names match without regard to
// case. A broken promise aborts, so libFuzzer keeps the input.
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "platform/ini.h"
#include "platform/platform.h"
#include "store/settings.h"

namespace {

// The folder and its Warden.Ini, removed when the process ends.
struct Scratch {
  std::string folder;
  std::string ini;
  Scratch() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-fuzz-ini-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    folder = pattern;
    ini = folder + "/Warden.Ini";
    warden::platform::overrides().current_folder = folder;
    // No system Warden.Ini behind the one under test.
    warden::platform::overrides().system_config_folder = folder + "/none";
  }
  ~Scratch() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

Scratch& scratch() {
  static Scratch one;
  return one;
}

std::string case_flipped(std::string_view text) {
  std::string flipped(text);
  for (char& c : flipped) {
    const auto u = static_cast<unsigned char>(c);
    c = static_cast<char>(std::islower(u) ? std::toupper(u) : std::tolower(u));
  }
  return flipped;
}

[[noreturn]] void broken(const char* what, std::string_view key, const std::string& value) {
  std::fprintf(stderr, "INI reader: %s for key %.*s: \"%s\"\n", what, static_cast<int>(key.size()), key.data(),
               value.c_str());
  std::abort();
}

// The keys the system reads, and one it never writes.
constexpr std::string_view kKeys[] = {"path", "driver", "journal", "connection", "storekey", "cryptkey", "absent"};
constexpr std::string_view kFallback = "\x01none";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Scratch& here = scratch();
  {
    std::ofstream out(here.ini, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  for (std::string_view key : kKeys) {
    const std::string value = warden::platform::read_ini(here.ini, "Warden", key, kFallback);
    if (value.find('\n') != std::string::npos) broken("a value of more than one line", key, value);
    const std::string flipped =
        warden::platform::read_ini(here.ini, case_flipped("Warden"), case_flipped(key), kFallback);
    if (flipped != value) broken("another value when the names' case differs", key, flipped);
  }
  warden::reload_settings();
  (void)warden::connection_names_password(warden::settings().connection);
  return 0;
}
