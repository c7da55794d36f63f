// Another station holding a data file's lock, the way a backup or an
// administrator's sqlite3 session does: a child process with its own SQLite
// connection keeps a transaction open from hold() to release().
#pragma once

#include <sys/types.h>

#include <string>

namespace warden::test {

class LockHolder {
 public:
  enum class Lock {
    Write,      // BEGIN IMMEDIATE: others may still read, nobody else may write
    Exclusive,  // BEGIN EXCLUSIVE: others may neither read nor write (rollback journal)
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
