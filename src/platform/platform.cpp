// The platform services on POSIX; see platform.h.
#include "platform/platform.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <random>

#ifndef WARDEN_SYSCONFDIR
#define WARDEN_SYSCONFDIR "/etc/warden"
#endif
#ifndef WARDEN_SYSDATADIR
#define WARDEN_SYSDATADIR "/var/lib/warden"
#endif

namespace warden::platform {
namespace {

// A variable that is set but empty counts as unset, so the fallback is used for it too.
std::string env_or(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value && *value ? value : fallback;
}

// Uses localtime_r because localtime shares one static result between threads.
std::tm local_time(std::time_t seconds) {
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

Overrides& overrides() {
  // Under no lock: a test sets it before the threads it starts, and
  // nothing else writes it.
  static Overrides instance;
  return instance;
}

int32_t random(int32_t low, int32_t high) {
  // uniform_int_distribution requires low <= high. Swapping before the override is asked means it
  // gets an ordered range as well.
  if (high < low) std::swap(low, high);
  if (overrides().random) return overrides().random(low, high);
  // Any thread draws (the platform layer sits below the library lock).
  static std::mutex mutex;
  // Drawing changes the engine's state, so the one engine shared by all threads is used only while
  // `mutex` is held.
  static std::mt19937 engine{std::random_device{}()};  // under `mutex`
  std::lock_guard lock(mutex);
  return std::uniform_int_distribution<int32_t>(low, high)(engine);
}

int32_t today() {
  if (overrides().date) return *overrides().date;
  const std::tm local = local_time(std::time(nullptr));
  // tm_year counts from 1900 and tm_mon from 0: 7 March 2024 is held as 124, 2, 7 and gives
  // 20240307.
  return (local.tm_year + 1900) * 10000 + (local.tm_mon + 1) * 100 + local.tm_mday;
}

int32_t clock() {
  if (overrides().clock) return *overrides().clock;
  using namespace std::chrono;
  // Both the seconds and the hundredths come from this single reading; two readings could straddle
  // a second and not belong together.
  const auto now = system_clock::now();
  const std::tm local = local_time(system_clock::to_time_t(now));
  // Milliseconds within the second, cut down rather than rounded: 987 gives 98, so 14:05:09.987
  // becomes 14050998.
  const auto hundredths = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000 / 10;
  return local.tm_hour * 1000000 + local.tm_min * 10000 + local.tm_sec * 100 +
         static_cast<int32_t>(hundredths);
}

std::string current_folder() {
  if (overrides().current_folder) return *overrides().current_folder;
  std::string buffer(4096, '\0');
  if (!getcwd(buffer.data(), buffer.size())) return {};
  // Cuts the buffer at the terminating zero getcwd wrote. A path that does not fit in 4096 bytes
  // fails above and gives an empty string.
  buffer.resize(std::char_traits<char>::length(buffer.c_str()));
  return buffer;
}

std::string system_config_folder() {
  if (overrides().system_config_folder) return *overrides().system_config_folder;
  return env_or("WARDEN_SYSCONFDIR", WARDEN_SYSCONFDIR);
}

std::string system_data_folder() {
  if (overrides().system_data_folder) return *overrides().system_data_folder;
  return env_or("WARDEN_SYSDATADIR", WARDEN_SYSDATADIR);
}

std::string host_name() {
  if (overrides().host_name) return *overrides().host_name;
  char host[256] = {};
  // The last byte is kept out of the call and stays zero, so a name that was cut short still ends.
  if (gethostname(host, sizeof host - 1) != 0) return {};
  return host;
}

// On Linux the thread id of a process's first thread equals the process id.
bool is_main_thread() { return static_cast<pid_t>(syscall(SYS_gettid)) == getpid(); }

namespace {
std::atomic<pid_t> known_process_id{0};  // atomic: any thread asks, a fork child clears it
void forget_process_id() { known_process_id.store(0, std::memory_order_relaxed); }
}  // namespace

pid_t process_id() {
  pid_t id = known_process_id.load(std::memory_order_relaxed);
  if (id != 0) return id;
  // The fork handler is registered once, before any id is stored, so a child cannot inherit a
  // stale one. If registration fails nothing is cached and each call asks getpid().
  static const bool registered = pthread_atfork(nullptr, nullptr, forget_process_id) == 0;
  id = getpid();
  if (registered) known_process_id.store(id, std::memory_order_relaxed);
  return id;
}

User real_user() {
  User user;
  user.id = getuid();
  passwd entry{};
  passwd* found = nullptr;
  std::string buffer(16384, '\0');
  // A user without an entry gives 0 with `found` null, hence both tests. The name points into
  // `buffer`, so it is copied before returning.
  if (getpwuid_r(user.id, &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name)
    user.name = found->pw_name;
  return user;
}

// ---- files

int file_info(const std::string& path, FileInfo& info) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  info = {st.st_dev, st.st_ino, S_ISREG(st.st_mode)};
  return 0;
}

bool nothing_there(int error) { return error == ENOENT || error == ENOTDIR; }

Creation create_file(const std::string& path, mode_t mode) {
  Creation done;
  // O_EXCL makes the check and the creation one step, so two processes cannot both make the file.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) {
    done.existed = errno == EEXIST;
    if (!done.existed) done.error = errno;
    return done;
  }
  done.made = true;
  // open() lets the umask narrow the mode (0660 under umask 022 becomes 0640); fchmod does not.
  // Its errno is saved before close() can change it.
  if (::fchmod(fd, mode) != 0) done.error = errno;
  ::close(fd);
  return done;
}

bool on_local_file_system(const std::string& path) {
  struct statfs fs {};
  if (::statfs(path.c_str(), &fs) != 0) return false;
  constexpr unsigned long kZfs = 0x2FC12FC1;
  constexpr unsigned long kBcachefs = 0xCA451A4E;
  // The type of f_type varies by architecture; unsigned, a value with its top bit set, such as
  // kBcachefs, still compares equal.
  switch (static_cast<unsigned long>(fs.f_type)) {
    case EXT4_SUPER_MAGIC:
    case XFS_SUPER_MAGIC:
    case BTRFS_SUPER_MAGIC:
    case TMPFS_MAGIC:
    case RAMFS_MAGIC:
    case F2FS_SUPER_MAGIC:
    case OVERLAYFS_SUPER_MAGIC:
    case REISERFS_SUPER_MAGIC:
    case kZfs:
    case kBcachefs:
      return true;
    default:
      return false;
  }
}

}  // namespace warden::platform
