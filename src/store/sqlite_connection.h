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
  int batch_depth = 0;  // nested Batch objects; > 0 while BEGIN IMMEDIATE is open
  bool doomed = false;  // an inner Batch was abandoned: the outermost rolls back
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

// The calling thread's call deadline: while one runs (they nest; the
// outermost counts), every lock wait ends at most one busy timeout after
// the call's first wait began.
void begin_deadline();
void end_deadline();
// How many statements of this thread have waited for a lock so far.
long lock_waits();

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
