// The SQLite driver's connections: one per data file per process, shared by
// every table of that file opened in the process (so one transaction can
// span them) and counted so the last close closes it.
//
// Separate from the record operations because it is the part that deals
// with the file itself: finding it without ever creating it, telling a
// damaged file from a missing one, the lock timeout and journal settings,
// and not handing a connection inherited through fork() to the child.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

#include "store/driver.h"

struct sqlite3;
struct sqlite3_file;

namespace warden::store::sqlite {

// Why something failed: a record store error code and, for 90, the
// driver's code and message.
struct Failure {
  int32_t code = 0;
  int driver_code = 0;
  std::string driver_text;
};

// Failure 90 carrying SQLite's last code (`rc`) and message on `db`.
Failure driver_failure(sqlite3* db, int rc);

struct Connection : DriverConnection {
  sqlite3* db = nullptr;
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
  pid_t owner = 0;      // the process that opened it
  int references = 0;   // tables and batches using it
  uint64_t serial = 0;  // never the same for two connections of one process
  // The file lies on a local file system, where its header and WAL index
  // can be read without a lock and still tell every commit (see file_state).
  bool local = false;
  bool wal_index_mapped = false;  // file_state may read the WAL index
  sqlite3_file* main_file = nullptr;  // SQLite's handle on the file, for file_state
  uint64_t read_scope_opening = 0;  // see read_scope_state; 0 when no ReadScope runs
  // When `path` was last compared with the open file, and whether it names
  // another file (or none) now; see same_file.
  int64_t path_checked = 0;  // nanoseconds of the coarse monotonic clock
  bool replaced = false;
};

struct ConnectionSettings {
  bool wal_journal = false;
  int busy_timeout_ms = 10000;
  bool keep_journal_mode = false;
};

// The process's connection to the existing file `path`, opened and set up on
// first use, with one more reference. Never creates the file: a missing file
// fails with 2, one that cannot be read or written or is not a sound
// database with 90. Returns nullptr on failure.
Connection* acquire(const std::string& path, const ConnectionSettings& settings,
                    Failure& failure);

// A number that changes whenever a transaction is committed to the file, by
// any station or this connection, read without taking a lock: from what
// SQLite's own page cache compares in the file header (change counter, size
// in pages, first freelist page and freelist size, bytes 24 to 39) with the
// version that wrote it (bytes 92 to 99), and in WAL mode the WAL index
// header besides. A copy of the file written back over it shows as a change
// wherever SQLite itself would drop its cached pages. It may already show a commit still being written (or
// in rollback mode a write that is yet rolled back), so it tells whether
// values read earlier can still be trusted, never which state a read will
// see. 0 when it cannot be told that way: a file on a network file system
// (whose caches may show a stale header), inside a transaction of this
// connection, a WAL index being rewritten at the moment, a connection
// inherited through fork(), a file replaced under its path (see same_file).
uint64_t file_state(Connection* connection);

// False, for good, once the connection's path names another file than the
// one it has open (a copy moved over it, the file deleted): from then on the
// connection would read a file no other station sees. The path is looked at
// with one stat at most once a second, so a replacement is noticed within
// a second of it; a stat that fails otherwise than for a missing file
// changes nothing. A new open of the path gets a connection to the file it
// names now.
bool same_file(Connection* connection);

// Failure 90 for a call refused because the file was replaced, naming it.
Failure replaced_failure(const Connection* connection);

// The state of the file a read transaction reads, for values read in it:
// `opening` is read_scope_opening_state() taken just before the transaction
// began; read_scope_state() is asked after the transaction's first read.
// 0 when it cannot be told (also inside a write transaction).
uint64_t read_scope_opening_state(Connection* connection);
uint64_t read_scope_state(Connection* connection, uint64_t opening);

// One more reference to a connection already held.
void retain(Connection* connection);

// Gives a reference back; the last one closes the connection.
void release(Connection* connection);

// A write transaction for a multi-statement change: BEGIN IMMEDIATE, or a
// savepoint when a Batch already holds the transaction. Rolled back unless
// committed.
class WriteScope {
 public:
  explicit WriteScope(Connection* connection) : connection_(connection) {}
  ~WriteScope();
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  Failure begin();
  Failure commit();  // rolls back when the commit fails

 private:
  void rollback();
  Connection* connection_;
  bool open_ = false;
  bool nested_ = false;
};

}  // namespace warden::store::sqlite
