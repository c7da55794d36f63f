// The services below every window and table: the working and system
// folders, the host name, the date and clock, random numbers and which thread
// is the process's main one.
//
// They live here, apart from the window toolkit, so that the record store,
// the settings and every function that shows no window work in a process
// that has no display and no QApplication. Tests fix any of them through
// overrides(). Safe from any thread; overrides are set before the calls.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace warden::platform {

// A whole number from low to high, both included (either order).
int32_t random(int32_t low, int32_t high);

// Today as yyyymmdd and the time of day as hhmmsscc (hundredths), local.
int32_t today();
int32_t clock();

// The working directory, empty when it cannot be read.
std::string current_folder();
// The folder of the system's Warden.Ini: WARDEN_SYSCONFDIR, else the build's.
std::string system_config_folder();
// The last place the data file is looked for: WARDEN_SYSDATADIR, else the build's.
std::string system_data_folder();

// This workstation's host name, empty when it has none.
std::string host_name();

// True on the thread that started the process.
bool is_main_thread();

// This process's id, without a system call each time (it is asked at every
// access check); right in a child after fork() as well.
pid_t process_id();

// Fixed answers for tests; an unset one gives the real service.
struct Overrides {
  std::function<int32_t(int32_t, int32_t)> random;
  std::optional<int32_t> date;
  std::optional<int32_t> clock;
  std::optional<std::string> current_folder;
  std::optional<std::string> system_config_folder;
  std::optional<std::string> system_data_folder;
  std::optional<std::string> host_name;
};
Overrides& overrides();

}  // namespace warden::platform
