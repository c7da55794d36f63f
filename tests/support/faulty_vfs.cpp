// The fault-injecting VFS shim; see faulty_vfs.h.
//
// Each file it opens is SQLite's own file object placed right after a small
// header of ours; every method forwards to it, and the counted ones first
// ask the plan whether this call is the faulty one.
#include "support/faulty_vfs.h"

#include <sqlite3.h>
#include <signal.h>

#include <mutex>

namespace warden::test::faulty_vfs {
namespace {

// Guards the four variables below. SQLite may call in from the thread of whichever connection is
// at work while a test arms the plan or reads the counts on another.
std::mutex plan_mutex;
Plan plan;
bool armed = false;
int counted = 0;
int failed = 0;

// What the plan says of one more call of `operation`: SQLITE_OK to let it
// through, else the code to fail it with (a Kill plan never returns).
int consult(Operation operation) {
  // Held from the count to the verdict, so two threads cannot both be the nth call.
  std::lock_guard lock(plan_mutex);
  if (!armed || plan.operation != operation) return SQLITE_OK;
  ++counted;
  // With nth = 3, calls 1 and 2 pass, call 3 fails and call 4 passes again; with every_after set,
  // call 4 and those after it fail too.
  if (counted < plan.nth || (counted > plan.nth && !plan.every_after)) return SQLITE_OK;
  if (plan.outcome == Outcome::Kill) ::raise(SIGKILL);
  ++failed;
  // A code of 0 is SQLITE_OK, which the callers take as leave to go on, so it cannot stand for a
  // fault and becomes SQLITE_FULL.
  return plan.code ? plan.code : SQLITE_FULL;
}

// `base` must stay the first member: SQLite hands back a pointer to it, and as_file() casts that
// to the whole header.
struct File {
  sqlite3_file base;  // what SQLite sees: our methods
  bool counted;       // a database's main file, journal or WAL
  // One File further on is the first byte after the header, where v_open() has the default VFS
  // build its own object. SQLite allocates both as one block of the size install() gives in
  // szOsFile.
  sqlite3_file* real() { return reinterpret_cast<sqlite3_file*>(this + 1); }
};

File* as_file(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* real(sqlite3_file* f) { return as_file(f)->real(); }
const sqlite3_io_methods* methods(sqlite3_file* f) { return real(f)->pMethods; }

int x_close(sqlite3_file* f) { return methods(f)->xClose(real(f)); }
int x_read(sqlite3_file* f, void* out, int amount, sqlite3_int64 offset) {
  return methods(f)->xRead(real(f), out, amount, offset);
}
int x_write(sqlite3_file* f, const void* in, int amount, sqlite3_int64 offset) {
  if (as_file(f)->counted) {
    // A nonzero code goes back before the forward, so nothing of a faulty write reaches the real
    // file, not even a part of it.
    if (int rc = consult(Operation::Write)) return rc;
  }
  return methods(f)->xWrite(real(f), in, amount, offset);
}
int x_truncate(sqlite3_file* f, sqlite3_int64 size) { return methods(f)->xTruncate(real(f), size); }
int x_sync(sqlite3_file* f, int flags) {
  if (as_file(f)->counted) {
    if (int rc = consult(Operation::Sync)) return rc;
  }
  return methods(f)->xSync(real(f), flags);
}
int x_file_size(sqlite3_file* f, sqlite3_int64* size) { return methods(f)->xFileSize(real(f), size); }
int x_lock(sqlite3_file* f, int level) {
  // Shared locks, which readers take, pass uncounted. Each stronger request counts by itself, so
  // one rollback-journal transaction can count twice: RESERVED when it starts writing, EXCLUSIVE
  // when it writes the database file.
  if (as_file(f)->counted && level >= SQLITE_LOCK_RESERVED) {
    if (int rc = consult(Operation::Lock)) return rc;
  }
  return methods(f)->xLock(real(f), level);
}
int x_unlock(sqlite3_file* f, int level) { return methods(f)->xUnlock(real(f), level); }
int x_check_reserved_lock(sqlite3_file* f, int* out) { return methods(f)->xCheckReservedLock(real(f), out); }
int x_file_control(sqlite3_file* f, int op, void* arg) { return methods(f)->xFileControl(real(f), op, arg); }
int x_sector_size(sqlite3_file* f) { return methods(f)->xSectorSize(real(f)); }
int x_device_characteristics(sqlite3_file* f) { return methods(f)->xDeviceCharacteristics(real(f)); }
int x_shm_map(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return methods(f)->xShmMap(real(f), region, size, extend, out);
}
int x_shm_lock(sqlite3_file* f, int offset, int n, int flags) {
  // Slot 0 of the WAL index's locks is the write lock.
  constexpr int kTake = SQLITE_SHM_LOCK | SQLITE_SHM_EXCLUSIVE;
  // Both bits must be set. A release carries SQLITE_SHM_UNLOCK with SQLITE_SHM_EXCLUSIVE and a
  // reader's lock SQLITE_SHM_LOCK with SQLITE_SHM_SHARED; each matches only one bit of kTake and
  // goes through uncounted.
  if (as_file(f)->counted && offset == 0 && (flags & kTake) == kTake) {
    if (int rc = consult(Operation::Lock)) return rc;
  }
  return methods(f)->xShmLock(real(f), offset, n, flags);
}
void x_shm_barrier(sqlite3_file* f) { methods(f)->xShmBarrier(real(f)); }
int x_shm_unmap(sqlite3_file* f, int delete_flag) { return methods(f)->xShmUnmap(real(f), delete_flag); }
int x_fetch(sqlite3_file* f, sqlite3_int64 offset, int amount, void** out) {
  return methods(f)->xFetch(real(f), offset, amount, out);
}
int x_unfetch(sqlite3_file* f, sqlite3_int64 offset, void* page) {
  return methods(f)->xUnfetch(real(f), offset, page);
}

// The entries follow the member order of sqlite3_io_methods. Version 3 tells SQLite that the
// shared-memory methods (version 2) and the fetch pair (version 3) may be called.
const sqlite3_io_methods io_methods = {
    3,        x_close,       x_read,         x_write,          x_truncate,          x_sync,
    x_file_size, x_lock,     x_unlock,       x_check_reserved_lock, x_file_control, x_sector_size,
    x_device_characteristics, x_shm_map,     x_shm_lock,       x_shm_barrier,       x_shm_unmap,
    x_fetch,  x_unfetch,
};

// Set by install() before the shim is registered; every v_ function relies on it without a check.
sqlite3_vfs* default_vfs = nullptr;

int v_open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* out_flags) {
  File* file = as_file(f);
  // SQLite closes a file whose open failed if its methods are set, so they stay null until the
  // real open has left something to close.
  file->base.pMethods = nullptr;
  // Decided once, at open, from the file type SQLite passes in the flags; temporary databases,
  // their journals and statement journals have other flags and are only forwarded.
  file->counted = (flags & (SQLITE_OPEN_MAIN_DB | SQLITE_OPEN_MAIN_JOURNAL | SQLITE_OPEN_WAL)) != 0;
  // The default VFS gets itself as the first argument, not the shim, since it may look up its own
  // data there.
  const int rc = default_vfs->xOpen(default_vfs, name, file->real(), flags, out_flags);
  // Without methods the real file needs no close, and ours gets none.
  if (file->real()->pMethods) file->base.pMethods = &io_methods;
  return rc;
}
// Not a counted operation: where a commit ends by deleting the rollback journal, that step goes
// through even under an armed plan.
int v_delete(sqlite3_vfs*, const char* name, int sync_dir) {
  return default_vfs->xDelete(default_vfs, name, sync_dir);
}
int v_access(sqlite3_vfs*, const char* name, int flags, int* out) {
  return default_vfs->xAccess(default_vfs, name, flags, out);
}
int v_full_pathname(sqlite3_vfs*, const char* name, int size, char* out) {
  return default_vfs->xFullPathname(default_vfs, name, size, out);
}
void* v_dl_open(sqlite3_vfs*, const char* name) { return default_vfs->xDlOpen(default_vfs, name); }
void v_dl_error(sqlite3_vfs*, int size, char* out) { default_vfs->xDlError(default_vfs, size, out); }
// A function that takes the VFS, a handle and a symbol and returns a pointer to a void(void)
// function, the shape xDlSym requires.
void (*v_dl_sym(sqlite3_vfs*, void* handle, const char* symbol))(void) {
  return default_vfs->xDlSym(default_vfs, handle, symbol);
}
void v_dl_close(sqlite3_vfs*, void* handle) { default_vfs->xDlClose(default_vfs, handle); }
int v_randomness(sqlite3_vfs*, int size, char* out) { return default_vfs->xRandomness(default_vfs, size, out); }
int v_sleep(sqlite3_vfs*, int microseconds) { return default_vfs->xSleep(default_vfs, microseconds); }
int v_current_time(sqlite3_vfs*, double* out) { return default_vfs->xCurrentTime(default_vfs, out); }
int v_get_last_error(sqlite3_vfs*, int size, char* out) {
  return default_vfs->xGetLastError(default_vfs, size, out);
}
int v_current_time_int64(sqlite3_vfs*, sqlite3_int64* out) {
  return default_vfs->xCurrentTimeInt64(default_vfs, out);
}
int v_set_system_call(sqlite3_vfs*, const char* name, sqlite3_syscall_ptr call) {
  return default_vfs->xSetSystemCall(default_vfs, name, call);
}
sqlite3_syscall_ptr v_get_system_call(sqlite3_vfs*, const char* name) {
  return default_vfs->xGetSystemCall(default_vfs, name);
}
const char* v_next_system_call(sqlite3_vfs*, const char* name) {
  return default_vfs->xNextSystemCall(default_vfs, name);
}

// SQLite keeps the pointer and links the object into its list, so it must live as long as the
// process. Members install() does not set stay zero.
sqlite3_vfs shim{};

}  // namespace

void install() {
  static const bool installed = [] {
    sqlite3_initialize();
    // Must come before the registration below: afterwards the default would be the shim itself,
    // and each forwarded call would call itself without end.
    default_vfs = sqlite3_vfs_find(nullptr);
    shim.iVersion = 3;
    // Room for our header plus the default VFS's object: a 16-byte header and a 120-byte object
    // would ask for 136 bytes per file.
    shim.szOsFile = static_cast<int>(sizeof(File)) + default_vfs->szOsFile;
    shim.mxPathname = default_vfs->mxPathname;
    shim.zName = "warden-faults";
    shim.xOpen = v_open;
    shim.xDelete = v_delete;
    shim.xAccess = v_access;
    shim.xFullPathname = v_full_pathname;
    shim.xDlOpen = v_dl_open;
    shim.xDlError = v_dl_error;
    shim.xDlSym = v_dl_sym;
    shim.xDlClose = v_dl_close;
    shim.xRandomness = v_randomness;
    shim.xSleep = v_sleep;
    shim.xCurrentTime = v_current_time;
    shim.xGetLastError = v_get_last_error;
    shim.xCurrentTimeInt64 = v_current_time_int64;
    shim.xSetSystemCall = v_set_system_call;
    shim.xGetSystemCall = v_get_system_call;
    shim.xNextSystemCall = v_next_system_call;
    // The 1 makes the shim the default, which is what connections that name no VFS get.
    return sqlite3_vfs_register(&shim, 1) == SQLITE_OK;
  }();
  (void)installed;
}

// Plan and counters change under one lock, so a call on another thread meets either the old plan
// or the new one with both counts at 0.
void arm(const Plan& p) {
  std::lock_guard lock(plan_mutex);
  plan = p;
  armed = true;
  counted = 0;
  failed = 0;
}

void disarm() {
  std::lock_guard lock(plan_mutex);
  armed = false;
}

// Stands still after disarm(), because consult() returns before counting.
int calls() {
  std::lock_guard lock(plan_mutex);
  return counted;
}

int faults() {
  std::lock_guard lock(plan_mutex);
  return failed;
}

std::string name(Operation operation) {
  switch (operation) {
    case Operation::Write: return "write";
    case Operation::Sync: return "sync";
    case Operation::Lock: return "lock";
  }
  // Reached only by a value outside the enumeration.
  return "?";
}

}  // namespace warden::test::faulty_vfs
