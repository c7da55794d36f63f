// The lock-holding station; see lock_holder.h.
#include "support/lock_holder.h"

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include "store/pg_connection.h"
#include "support/drivers.h"
#include "support/tamper.h"

namespace warden::test {
namespace {

// Forks a child process that takes and keeps database locks on command, so the parent can see what
// happens while another session holds them. The two talk over a pair of pipes, one byte each way:
// 'r', 'w' or 'x' opens a connection and takes a lock, another byte drops both, and '1' or '0'
// comes back. The child picks one of two loops after the fork, one for the PostgreSQL server and
// one for a SQLite file. Closing the command pipe ends its loop and the process.
bool run(PGconn* conn, const std::string& sql) {
  PGresult* r = PQexec(conn, sql.c_str());
  const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
  PQclear(r);
  return ok;
}

// The same station on the server: `conninfo` is the test's database.
[[noreturn]] void serve_on_server(const std::string& conninfo, const std::string& schema, int in, int out) {
  PGconn* conn = nullptr;
  char command;
  while (read(in, &command, 1) == 1) {
    bool ok = true;
    if (command == 'r') {
      conn = PQconnectdb(conninfo.c_str());
      // The transaction has to stay open after the answer, since LOCK TABLE locks last only until
      // their transaction ends.
      ok = PQstatus(conn) == CONNECTION_OK && run(conn, "BEGIN ISOLATION LEVEL REPEATABLE READ");
      PGresult* r = ok ? PQexec(conn, ("SELECT tablename FROM pg_tables WHERE schemaname = '" + schema + "'").c_str())
                       : nullptr;
      // When connecting or BEGIN failed, r is null: the loop is skipped and PQclear accepts the
      // null. After one refused lock, ok stays false and the && skips the remaining tables.
      for (int i = 0; r && i < PQntuples(r); ++i)
        ok = ok && run(conn, std::string("LOCK TABLE \"") + schema + "\".\"" + PQgetvalue(r, i, 0) +
                                 "\" IN ACCESS SHARE MODE");
      PQclear(r);
    } else if (command == 'w' || command == 'x') {
      conn = PQconnectdb(conninfo.c_str());
      ok = PQstatus(conn) == CONNECTION_OK && run(conn, "BEGIN") &&
           run(conn, "SELECT pg_advisory_xact_lock(" + store::pg::schema_lock_arguments(schema) + ")");
      PGresult* r = ok ? PQexec(conn, ("SELECT tablename FROM pg_tables WHERE schemaname = '" + schema + "'").c_str())
                       : nullptr;
      for (int i = 0; r && i < PQntuples(r); ++i)
        ok = ok && run(conn, std::string("LOCK TABLE \"") + schema + "\".\"" + PQgetvalue(r, i, 0) + "\" IN " +
                                 (command == 'w' ? "EXCLUSIVE" : "ACCESS EXCLUSIVE") + " MODE");
      PQclear(r);
    } else if (conn) {
      PQfinish(conn);  // the transaction ends with the session, nothing written
      conn = nullptr;
    }
    const char answer = ok ? '1' : '0';
    if (write(out, &answer, 1) != 1) break;
  }
  PQfinish(conn);
  // _exit leaves out the exit handlers and stdio buffers copied from the parent, which would
  // otherwise run or be written a second time.
  _exit(0);
}

// The station: one byte in per command, one byte out when it is done.
[[noreturn]] void serve(const std::string& db_path, int in, int out) {
  sqlite3* db = nullptr;
  char command;
  while (read(in, &command, 1) == 1) {
    bool ok = true;
    if (command == 'r' || command == 'w' || command == 'x') {
      // A connection of its own, opened after the fork. A read transaction
      // holds its lock only once it has read something.
      const char* begin = command == 'r'   ? "BEGIN; SELECT count(*) FROM sqlite_master"
                          : command == 'w' ? "BEGIN IMMEDIATE"
                                           : "BEGIN EXCLUSIVE";
      // Without SQLITE_OPEN_CREATE a missing file is an error, so the file must exist by the time
      // of the first hold, and the answer is '0' if it does not.
      ok = sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
           sqlite3_exec(db, begin, nullptr, nullptr, nullptr) == SQLITE_OK;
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
  // Worked out before the fork, so the child starts with both strings ready.
  const std::string conninfo = test_connection(), schema = schema_of(db_path);
  int down[2], up[2];
  if (pipe(down) != 0) return;
  if (pipe(up) != 0) {
    close(down[0]);
    close(down[1]);
    return;
  }
  // If fork fails, child_ is -1: ask() then returns false at once and the destructor closes the
  // pipes without waiting.
  child_ = fork();
  if (child_ == 0) {
    // The child must drop its copy of the parent's write end, or its read would see no end of file
    // and the destructor's waitpid would hang.
    close(down[1]);
    close(up[0]);
    if (on_postgresql()) serve_on_server(conninfo, schema, down[0], up[1]);
    serve(db_path, down[0], up[1]);
  }
  close(down[0]);
  close(up[1]);
  to_child_ = down[1];
  from_child_ = up[0];
}

LockHolder::~LockHolder() {
  // Closed before the wait, because this is what tells the child to leave its loop.
  if (to_child_ >= 0) close(to_child_);
  if (from_child_ >= 0) close(from_child_);
  if (child_ > 0) waitpid(child_, nullptr, 0);
}

bool LockHolder::ask(char command) {
  char answer = 0;
  // The read blocks until the child has finished the command, so a true result means the lock is
  // already held.
  return child_ > 0 && write(to_child_, &command, 1) == 1 && read(from_child_, &answer, 1) == 1 &&
         answer == '1';
}

bool LockHolder::hold(Lock lock) {
  return ask(lock == Lock::Read ? 'r' : lock == Lock::Write ? 'w' : 'x');
}

// 'e' is none of the lock letters, so it reaches the branch that closes the connection. Waiting
// for the answer means the lock is gone when this returns.
void LockHolder::release() { ask('e'); }

}  // namespace warden::test
