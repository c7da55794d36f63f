// The PostgreSQL driver's connections: one per (server, schema) per
// process, shared by every table of that schema opened in the process (so
// one transaction spans them, as one data file's tables share one SQLite
// connection) and counted so the last close closes it.
//
// Separate from the record operations because it is the part that deals
// with the server itself: connecting, statements prepared once per
// connection, the server's errors mapped to the store's codes, the schema's
// write lock for batches, noticing a lost connection and reconnecting at the
// next call, and not touching a connection inherited through fork().
#pragma once

#include <libpq-fe.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "store/driver.h"

namespace warden::store::pg {

// Why something failed: a record store error code and, for 90, the
// driver's code (the SQLSTATE packed as the server packs it) and text.
struct Failure {
  int32_t code = 0;
  int driver_code = 0;
  std::string driver_text;
  std::string sqlstate;  // the server's five characters, when it gave one
};

// The server's packing of a five-character SQLSTATE into an integer
// (six bits per character), the driver code of error 90; 0 for anything
// but five characters.
constexpr int sqlstate_code(const char* sqlstate) {
  if (!sqlstate) return 0;
  int code = 0;
  for (int i = 0; sqlstate[i] != '\0'; ++i) {
    if (i == 5) return 0;
    code |= ((sqlstate[i] - '0') & 0x3F) << (6 * i);
  }
  return sqlstate[0] && sqlstate[1] && sqlstate[2] && sqlstate[3] && sqlstate[4] ? code : 0;
}

struct Connection : DriverConnection {
  PGconn* conn = nullptr;
  std::string conninfo;
  std::string schema;
  pid_t owner = 0;
  int references = 0;
  bool reading = false;  // a ReadScope's transaction is open
  int64_t changes = 0;   // writes made through it, for dropping read-ahead
  int timeout_ms = 10000;
  int lock_timeout_now = 0;  // the session's lock_timeout as last set, ms
  std::unordered_map<std::string, std::string> prepared;  // SQL text -> statement name
};

// The process's connection for `schema` on the server `conninfo`, made on
// first use, with one more reference. Returns nullptr with 90 when the server
// cannot be reached.
Connection* acquire(const std::string& conninfo, const std::string& schema, int busy_timeout_ms,
                    Failure& failure);
void retain(Connection* connection);
// Gives a reference back; the last one closes the connection.
void release(Connection* connection);

// Makes sure the connection can take a statement: a lost one is made anew,
// unless a transaction was open on it (that transaction is gone; the batch
// that holds it fails at its end).
Failure ready(Connection* connection);

// The parameters of one statement, sent in binary.
class Params {
 public:
  Params() = default;
  // values() points into this object's own buffers.
  Params(const Params&) = delete;
  Params& operator=(const Params&) = delete;
  void bytes(const void* data, int length);  // bytea; not copied, must outlive the call
  void int2(int16_t v);
  void int4(int32_t v);
  void int8(int64_t v);
  void text(const std::string& v);  // text; not copied, must outlive the call
  int size() const { return static_cast<int>(values_.size()); }
  const Oid* types() const { return types_.data(); }
  const char* const* values() const { return values_.data(); }
  const int* lengths() const { return lengths_.data(); }
  const int* formats() const { return formats_.data(); }

 private:
  void scalar(Oid type, uint64_t v, int width);
  std::vector<Oid> types_;
  std::vector<const char*> values_;
  std::vector<int> lengths_;
  std::vector<int> formats_;
  std::deque<std::array<char, 8>> scratch_;  // never moves what it holds: values_ points into it
};

// A result, cleared when it goes.
class Result {
 public:
  Result() = default;
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  void reset(PGresult* r) {
    PQclear(result_);
    result_ = r;
  }
  PGresult* get() const { return result_; }
  int rows() const { return result_ ? PQntuples(result_) : 0; }
  int64_t int8(int row, int column) const;
  int32_t int4(int row, int column) const;
  int16_t int2(int row, int column) const;
  const char* bytes(int row, int column, int& length) const;

 private:
  PGresult* result_ = nullptr;
};

// Runs `sql` as a statement prepared once per connection, parameters and
// results in binary. Failure 40 for a unique violation (with the index the
// server named in `constraint`), 90 for anything else. With no transaction
// open, a statement that meets a lost connection (the server ended the
// session or cannot be reached) runs once more on a new one, and only that
// second failure is returned; inside a transaction it is not run again.
Failure run(Connection* c, const std::string& sql, const Params& params, Result& out,
            std::string* constraint = nullptr);

// Runs commands without parameters or rows (BEGIN, DDL ...), run once more
// on a lost connection as run() is.
Failure exec(Connection* c, const std::string& sql);

// Opens a write transaction holding the schema's write lock: other
// stations' batches on the schema wait for it (at most the busy timeout,
// or what is left of the call's deadline). A savepoint when one is open;
// refused (90, SQLSTATE 25001) inside a read scope. A lost connection met
// by the BEGIN itself is made anew once.
Failure begin_write(Connection* c);

// The arguments of the schema's write lock (two int4 keys of an advisory
// lock), for pg_advisory_xact_lock: another program that takes it holds off
// every station's batch on the schema.
std::string schema_lock_arguments(const std::string& schema);

}  // namespace warden::store::pg
