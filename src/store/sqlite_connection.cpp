// Shared SQLite connections per data file; see sqlite_connection.h.
#include "store/sqlite_connection.h"

#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

namespace warden::store::sqlite {
namespace {

std::mutex registry_mutex;
std::vector<Connection*> registry;

Failure not_found() { return Failure{2, 0, {}}; }

Failure os_failure(const std::string& path, int error) {
  return Failure{90, SQLITE_CANTOPEN, "unable to open database file " + path + ": " +
                                          std::strerror(error)};
}

// ---- waiting for another station's lock

using Clock = std::chrono::steady_clock;

// The calling thread's call deadline, when one runs (see CallDeadline): set
// when the call first meets a lock, so a call that meets none pays nothing.
thread_local int deadline_depth = 0;
thread_local bool deadline_set = false;
thread_local Clock::time_point call_deadline;
// When the statement now waiting began to wait (no call deadline).
thread_local Clock::time_point statement_started;
thread_local long statements_waited = 0;

// Waits in short sleeps while another station holds the lock: until the
// call's deadline when one runs, so the statements of one call wait one
// busy timeout in all, else up to the timeout for this statement alone.
int wait_for_lock(void* timeout, int count) {
  const auto now = Clock::now();
  const auto allowed = std::chrono::milliseconds(reinterpret_cast<intptr_t>(timeout));
  if (count == 0) statement_started = now;
  if (deadline_depth > 0 && !deadline_set) {
    call_deadline = now + allowed;
    deadline_set = true;
  }
  const Clock::time_point until = deadline_depth > 0 ? call_deadline : statement_started + allowed;
  if (now >= until) return 0;
  const auto step = std::min<Clock::duration>(std::chrono::milliseconds(count < 10 ? 1 + count : 20), until - now);
  if (count == 0) ++statements_waited;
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

}  // namespace

Failure driver_failure(sqlite3* db, int rc) {
  return Failure{90, rc, db ? sqlite3_errmsg(db) : sqlite3_errstr(rc)};
}

Connection* acquire(const std::string& path, const ConnectionSettings& settings,
                    Failure& failure) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    failure = (errno == ENOENT || errno == ENOTDIR) ? not_found() : os_failure(path, errno);
    return nullptr;
  }
  if (!S_ISREG(st.st_mode)) {
    failure = os_failure(path, EISDIR);
    return nullptr;
  }

  std::lock_guard lock(registry_mutex);
  const pid_t self = ::getpid();
  for (Connection* c : registry) {
    // A connection inherited through fork() belongs to the parent: the
    // child must neither use nor close it.
    if (c->device == st.st_dev && c->inode == st.st_ino && c->owner == self) {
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
  c->device = st.st_dev;
  c->inode = st.st_ino;
  c->owner = self;
  c->references = 1;
  registry.push_back(c);
  return c;
}

void begin_deadline() {
  if (deadline_depth++ == 0) deadline_set = false;
}

void end_deadline() {
  if (deadline_depth > 0) --deadline_depth;
}

long lock_waits() { return statements_waited; }

void retain(Connection* connection) {
  std::lock_guard lock(registry_mutex);
  ++connection->references;
}

void release(Connection* connection) {
  if (!connection) return;
  std::lock_guard lock(registry_mutex);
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
