// The lock-holding station; see lock_holder.h.
#include "support/lock_holder.h"

#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

namespace warden::test {
namespace {

// The station: one byte in per command, one byte out when it is done.
[[noreturn]] void serve(const std::string& db_path, int in, int out) {
  sqlite3* db = nullptr;
  char command;
  while (read(in, &command, 1) == 1) {
    bool ok = true;
    if (command == 'w' || command == 'x') {
      // A connection of its own, opened after the fork.
      ok = sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
           sqlite3_exec(db, command == 'w' ? "BEGIN IMMEDIATE" : "BEGIN EXCLUSIVE", nullptr,
                        nullptr, nullptr) == SQLITE_OK;
    } else if (db) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
      sqlite3_close(db);
      db = nullptr;
    }
    const char answer = ok ? '1' : '0';
    if (write(out, &answer, 1) != 1) break;
  }
  if (db) sqlite3_close(db);
  _exit(0);
}

}  // namespace

LockHolder::LockHolder(std::string db_path) {
  int down[2], up[2];
  if (pipe(down) != 0) return;
  if (pipe(up) != 0) {
    close(down[0]);
    close(down[1]);
    return;
  }
  child_ = fork();
  if (child_ == 0) {
    close(down[1]);
    close(up[0]);
    serve(db_path, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
}

LockHolder::~LockHolder() {
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  if (child_ > 0) waitpid(child_, nullptr, 0);
}

bool LockHolder::ask(char command) {
  char answer = 0;
  return child_ > 0 && write(to_child_, &command, 1) == 1 && read(from_child_, &answer, 1) == 1 &&
         answer == '1';
}

bool LockHolder::hold(Lock lock) { return ask(lock == Lock::Write ? 'w' : 'x'); }

void LockHolder::release() { ask('r'); }

}  // namespace warden::test
