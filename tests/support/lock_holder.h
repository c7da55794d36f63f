// Another station holding a data file's lock, the way a backup or an
// administrator's sqlite3 session does: a child process with its own SQLite
// connection keeps a transaction open from hold() to release(). In the runs
// on the server it is another connection to the test's database holding
// the schema's write lock (what every station's batch takes) and a lock
// on each of the schema's tables in an open transaction.
#pragma once

#include <sys/types.h>

#include <string>

namespace warden::test {

class LockHolder {
 public:
  enum class Lock {
    Read,       // a read transaction that has read the file, as a backup holds one (the server:
                // REPEATABLE READ with ACCESS SHARE on each table, as pg_dump takes)
    Write,      // BEGIN IMMEDIATE (the server: EXCLUSIVE MODE): others may still read, nobody else may write
    Exclusive,  // BEGIN EXCLUSIVE (the server: ACCESS EXCLUSIVE MODE): others may neither read nor write
  };
  // Starts the station. Create it while no connection is open in this
  // process (no connection state may cross the fork); the file need not
  // exist yet.
  explicit LockHolder(std::string db_path);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  // Returns once the station holds the lock; false when it could not take it.
  bool hold(Lock lock = Lock::Write);
  // Ends the station's transaction (nothing written) and closes its connection.
  void release();

 private:
  bool ask(char command);
  pid_t child_ = -1;
  int to_child_ = -1;
  int from_child_ = -1;
};

}  // namespace warden::test
