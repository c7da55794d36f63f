// Shared SQLite connections per data file; see sqlite_connection.h.
#include "store/sqlite_connection.h"

#include <sqlite3.h>
#include <time.h>
#include <unistd.h>

#include <atomic>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/mutex.h"
#include "platform/platform.h"

namespace warden::store::sqlite {
namespace {

Mutex registry_mutex;
std::vector<Connection*> registry GUARDED_BY(registry_mutex);

Failure not_found() { return Failure{2, 0, {}}; }

Failure os_failure(const std::string& path, int error) {
  return Failure{90, SQLITE_CANTOPEN, "unable to open database file " + path + ": " +
                                          std::strerror(error)};
}

// ---- waiting for another station's lock

using Clock = LockClock;

// Per thread: when the statement now waiting on this thread began to wait.
thread_local Clock::time_point statement_started;

// Waits in short sleeps while another station holds the lock: until the
// call's deadline when one runs (the first wait of the call sets it, so a
// call that meets no lock pays nothing), so the statements of one call wait
// one busy timeout in all, else up to the timeout for this statement alone.
int wait_for_lock(void* timeout, int count) {
  const auto now = Clock::now();
  const auto allowed = std::chrono::milliseconds(reinterpret_cast<intptr_t>(timeout));
  if (count == 0) statement_started = now;
  const Clock::time_point until = lock_wait_deadline(statement_started, allowed);
  if (now >= until) return 0;
  const auto step = std::min<Clock::duration>(std::chrono::milliseconds(count < 10 ? 1 + count : 20), until - now);
  if (count == 0) count_lock_wait();
  std::this_thread::sleep_for(step);
  return 1;
}

// Runs a statement that returns at most one row and ignores that row.
int run(sqlite3* db, const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return rc;
  rc = sqlite3_step(stmt);
  sqlite3_finalize(stmt);
  return rc == SQLITE_ROW ? SQLITE_OK : rc == SQLITE_DONE ? SQLITE_OK : rc;
}

std::string current_journal_mode(sqlite3* db) {
  std::string mode;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW) {
    const unsigned char* text = sqlite3_column_text(stmt, 0);
    if (text) mode = reinterpret_cast<const char*>(text);
  }
  sqlite3_finalize(stmt);
  return mode;
}

// Settings of a fresh connection. Reads the file before anything that could
// write it, so a file that is not a database, or a damaged one, is refused
// before it can be touched.
int set_up(sqlite3* db, const ConnectionSettings& settings) {
  sqlite3_extended_result_codes(db, 1);
  sqlite3_busy_handler(db, wait_for_lock, reinterpret_cast<void*>(static_cast<intptr_t>(settings.busy_timeout_ms)));
  // Reading the schema checks the header and that the file is as long as
  // the header says (a truncated file is reported as corrupt).
  int rc = run(db, "SELECT count(*) FROM sqlite_schema");
  if (rc != SQLITE_OK) return rc;
  if (sqlite3_db_readonly(db, "main") == 1) return SQLITE_READONLY;

  // The journal mode is a property of the file: change it only when it
  // differs, and leave it when another station is using the file in its
  // mode (changing needs the file to ourselves).
  const char* wanted = settings.wal_journal ? "wal" : "delete";
  if (!settings.keep_journal_mode && current_journal_mode(db) != wanted) {
    rc = run(db, settings.wal_journal ? "PRAGMA journal_mode=WAL" : "PRAGMA journal_mode=DELETE");
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY && (rc & 0xff) != SQLITE_LOCKED) return rc;
  }
  // A page cache big enough for the key pages of a large Operators table,
  // so scrolling a list whose rows lie scattered over the file stays cheap.
  rc = run(db, "PRAGMA cache_size=-16384");
  if (rc != SQLITE_OK) return rc;
  return run(db, "PRAGMA synchronous=FULL");
}

std::atomic<uint64_t> next_serial{1};  // atomic: connections open on any thread
// FNV-1a over 8-byte words (`size` a multiple of 8): the state is compared
// for equality only, every byte of what identifies a committed state goes
// in, and each step is one multiply, so the stamp stays cheap.
uint64_t mix(uint64_t hash, const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i + 8 <= size; i += 8) {
    uint64_t word;
    std::memcpy(&word, p + i, sizeof word);
    hash = (hash ^ word) * 0x100000001B3ull;
  }
  return hash;
}

// The WAL index header as SQLite's readers take it: the two copies must
// agree, else a writer is in the middle of changing them. It changes at
// every commit (its commit counter and checksums) and at no other write.
bool wal_header(Connection* c, sqlite3_file* file, unsigned char (&header)[48]) {
  if (!c->wal_index_mapped) {
    // Map the index only while SQLite itself has the file in WAL mode: it
    // then maps the same region, and unmaps it when the WAL closes.
    sqlite3_stmt* stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(c->db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
      const unsigned char* mode = sqlite3_column_text(stmt, 0);
      wal = mode && std::strcmp(reinterpret_cast<const char*>(mode), "wal") == 0;
    }
    sqlite3_finalize(stmt);
    if (!wal) return false;
    c->wal_index_mapped = true;
  }
  if (file->pMethods->iVersion < 2 || !file->pMethods->xShmMap) return false;
  volatile void* region = nullptr;
  if (file->pMethods->xShmMap(file, 0, 32768, 0, &region) != SQLITE_OK || !region) return false;
  const auto* index = static_cast<const unsigned char*>(const_cast<const void*>(region));
  unsigned char second[48];
  std::memcpy(header, index, sizeof header);
  std::atomic_thread_fence(std::memory_order_seq_cst);
  std::memcpy(second, index + 48, sizeof second);
  // Byte 12 is set once the index has been built.
  return std::memcmp(header, second, sizeof second) == 0 && header[12] != 0;
}

// The state of the file as its header shows it now; 0 when it cannot be
// told. Holding no lock it may show a commit still being written, or in
// rollback mode a write that will yet be rolled back; holding a read lock
// in rollback mode it shows exactly the state being read.
uint64_t header_state(Connection* c) {
  sqlite3_file* file = c->main_file;
  if (!file || !file->pMethods) return 0;
  // The format bytes say which journal the file is in now. Bytes 24 to 39
  // are what SQLite compares before it trusts its cached pages (change
  // counter, size in pages, first freelist page, freelist size): every
  // commit in rollback mode writes them, and a copy written back over the
  // file shows in them as it does to SQLite. Bytes 92 to 99 say which
  // change counter and which library wrote them.
  unsigned char header[100];
  if (file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK) return 0;
  uint64_t state = 0xCBF29CE484222325ull;
  state = mix(state, header + 24, 16);
  state = mix(state, header + 92, 8);
  if (header[18] == 2) {
    unsigned char wal[48];
    if (!wal_header(c, file, wal)) return 0;
    state = mix(state, wal, sizeof wal);
  } else {
    c->wal_index_mapped = false;  // SQLite closes its WAL when it sees the change
    // Keeps a rollback state apart from a WAL one of the same header.
    state = (state ^ 0x72) * 0x100000001B3ull;
  }
  // This connection's own changes, in case one is not yet in the counters.
  const int64_t own = sqlite3_total_changes64(c->db);
  state = mix(state, &own, sizeof own);
  return state == 0 ? 1 : state;
}

bool usable_for_states(const Connection* c) { return c->local && c->owner == platform::process_id(); }

// Nanoseconds of the monotonic clock at its coarse resolution (a few
// milliseconds): plenty for once a second, and it costs a few nanoseconds
// where the precise clock costs tens, on the path of every cached check.
int64_t coarse_now() {
  timespec now {};
  ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
  return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

}  // namespace

bool same_file(Connection* c) {
  if (c->replaced) return false;
  const int64_t now = coarse_now();
  if (now - c->path_checked < 1000000000) return true;
  c->path_checked = now;
  platform::FileInfo file;
  if (const int error = platform::file_info(c->path, file)) {
    // Only a missing file is known to be another; a failing share may recover.
    c->replaced = platform::nothing_there(error);
  } else {
    c->replaced = file.device != c->device || file.inode != c->inode;
  }
  return !c->replaced;
}

Failure replaced_failure(const Connection* c) {
  return Failure{90, SQLITE_READONLY_DBMOVED,
                 "the data file " + c->path +
                     " is no longer the file this station opened (another was moved or copied over it, or it "
                     "was deleted); nothing more is read or written through it: start the application again"};
}

uint64_t file_state(Connection* c) {
  if (!usable_for_states(c) || c->batch_depth > 0 || !sqlite3_get_autocommit(c->db) || !same_file(c)) return 0;
  return header_state(c);
}

uint64_t read_scope_opening_state(Connection* c) {
  return usable_for_states(c) && same_file(c) ? header_state(c) : 0;
}

uint64_t read_scope_state(Connection* c, uint64_t opening) {
  if (!usable_for_states(c) || c->batch_depth > 0 || opening == 0) return 0;
  const uint64_t now = header_state(c);
  if (now == 0) return 0;
  // In WAL mode the index may have moved past the scope's snapshot: only an
  // index unchanged since before the scope began is that snapshot's.
  if (c->wal_index_mapped) return now == opening ? now : 0;
  // In rollback mode the scope holds the read lock after its first read:
  // no writer can touch the file meanwhile, so the header is the state read.
  return now;
}

Failure driver_failure(sqlite3* db, int rc) {
  return Failure{90, rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}

Connection* acquire(const std::string& path, const ConnectionSettings& settings,
                    Failure& failure) {
  platform::FileInfo st;
  if (const int error = platform::file_info(path, st)) {
    failure = platform::nothing_there(error) ? not_found() : os_failure(path, error);
    return nullptr;
  }
  if (!st.regular) {
    failure = os_failure(path, EISDIR);
    return nullptr;
  }

  MutexLock lock(registry_mutex);
  const pid_t self = ::getpid();
  for (Connection* c : registry) {
    // A connection inherited through fork() belongs to the parent: the
    // child must neither use nor close it.
    if (c->device == st.device && c->inode == st.inode && c->owner == self) {
      ++c->references;
      return c;
    }
  }

  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = set_up(db, settings);
  if (rc != SQLITE_OK) {
    failure = driver_failure(db, rc);
    if (rc == SQLITE_READONLY) failure.driver_text = "attempt to write a readonly database";
    sqlite3_close_v2(db);
    return nullptr;
  }

  auto* c = new Connection;
  c->driver = &sqlite_driver();
  c->db = db;
  c->path = path;
  c->device = st.device;
  c->inode = st.inode;
  c->owner = self;
  c->path_checked = coarse_now();  // the stat above
  c->references = 1;
  c->serial = next_serial++;
  // The pager keeps this handle for the connection's life.
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &c->main_file) != SQLITE_OK)
    c->main_file = nullptr;
  // Only where every process shares the page cache does a header read
  // without a lock show the last commit (see file_state).
  c->local = platform::on_local_file_system(path);
  registry.push_back(c);
  return c;
}

void retain(Connection* connection) {
  MutexLock lock(registry_mutex);
  ++connection->references;
}

void release(Connection* connection) {
  if (!connection) return;
  MutexLock lock(registry_mutex);
  if (connection->owner != ::getpid()) return;  // the parent's, see acquire()
  if (--connection->references > 0) return;
  registry.erase(std::remove(registry.begin(), registry.end(), connection), registry.end());
  if (!sqlite3_get_autocommit(connection->db)) sqlite3_exec(connection->db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close_v2(connection->db);
  delete connection;
}

WriteScope::~WriteScope() {
  if (open_) rollback();
}

Failure WriteScope::begin() {
  nested_ = connection_->batch_depth > 0;
  int rc = sqlite3_exec(connection_->db, nested_ ? "SAVEPOINT warden_write" : "BEGIN IMMEDIATE",
                        nullptr, nullptr, nullptr);
  open_ = rc == SQLITE_OK;
  return open_ ? Failure{} : driver_failure(connection_->db, rc);
}

Failure WriteScope::commit() {
  int rc = sqlite3_exec(connection_->db, nested_ ? "RELEASE warden_write" : "COMMIT", nullptr,
                        nullptr, nullptr);
  if (rc == SQLITE_OK) {
    open_ = false;
    return {};
  }
  Failure failure = driver_failure(connection_->db, rc);  // before the rollback's message
  rollback();
  return failure;
}

void WriteScope::rollback() {
  open_ = false;
  sqlite3* db = connection_->db;
  if (nested_) {
    sqlite3_exec(db, "ROLLBACK TO warden_write; RELEASE warden_write", nullptr, nullptr, nullptr);
  } else if (!sqlite3_get_autocommit(db)) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

}  // namespace warden::store::sqlite
