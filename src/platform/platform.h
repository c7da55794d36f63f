// The services below every window and table: the working and system
// folders, the host name, the date and clock, random numbers, which thread
// is the process's main one, the process's user, and what the record store
// and warden-admin ask of the file system about a data file.
//
// They live here, apart from the window toolkit, so that the record store,
// the settings and every function that shows no window work in a process
// that has no display and no QApplication, and so that the system's own
// calls are made in one place. Tests fix some of them through overrides().
// Safe from any thread; overrides are set before the calls. Failures are
// answered as values (an errno), never thrown.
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

// The process's real user: his id, and his name in the user database,
// empty when it has none for him.
struct User {
  uid_t id = 0;
  std::string name;
};
User real_user();

// ---- files

// What a path names, following symbolic links: the file's identity and
// whether it is a plain file (not a folder, device or socket).
struct FileInfo {
  dev_t device = 0;
  ino_t inode = 0;
  bool regular = false;
};

// Fills `info` for what `path` names. Returns 0, or the errno that tells
// why it cannot (see nothing_there()); `info` is then left as it was.
int file_info(const std::string& path, FileInfo& info);

// Whether an errno of file_info() means nothing is at the path (it, or a
// folder on the way to it, is missing), rather than that it could not be
// looked at.
bool nothing_there(int error);

// What create_file() did.
struct Creation {
  bool existed = false;   // something was there already: nothing was touched
  int error = 0;          // errno of the step that failed, 0 when none did
  bool made = false;      // the file was made (its mode may still have failed)
};

// Makes the empty file `path` with exactly `mode` (the umask narrows
// nothing), unless something already is there. A mode that cannot be set
// leaves the file made, with `error` the reason.
Creation create_file(const std::string& path, mode_t mode);

// Whether `path` lies on a file system whose page cache every process of
// this machine shares (ext4, xfs, btrfs, tmpfs and the like), so that bytes
// read from the file without a lock show the last write of any of them.
// False for network and user-space file systems (NFS, SMB, FUSE), whose
// clients may keep a stale copy, and when the file system cannot be told.
bool on_local_file_system(const std::string& path);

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
