// Shared PostgreSQL connections per schema; see pg_connection.h.
#include "store/pg_connection.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <mutex>

#include "common/mutex.h"

namespace warden::store::pg {
namespace {

Mutex registry_mutex;
std::vector<Connection*> registry GUARDED_BY(registry_mutex);

constexpr const char* kConnectionLost = "08006";
constexpr const char* kCannotConnect = "08001";

Failure failure_90(const char* sqlstate, std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  Failure f{kFileSystemError, sqlstate_code(sqlstate), std::move(text), sqlstate};
  if (!f.driver_text.empty()) f.driver_text += " ";
  f.driver_text += "(SQLSTATE " + f.sqlstate + ")";
  return f;
}

// The failure a result (or its absence) stands for; `c` is marked when the
// connection itself went.
Failure result_failure(Connection* c, PGresult* r, std::string* constraint) {
  const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
  const bool lost = PQstatus(c->conn) == CONNECTION_BAD;
  if (c->batch_depth > 0 && (lost || PQtransactionStatus(c->conn) != PQTRANS_INTRANS)) c->doomed = true;
  if (state && std::strcmp(state, "23505") == 0) {
    if (constraint) {
      const char* name = PQresultErrorField(r, PG_DIAG_CONSTRAINT_NAME);
      *constraint = name ? name : "";
    }
    return Failure{kDuplicateKey, 0, {}, state};
  }
  const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
  std::string text = primary ? primary : PQerrorMessage(c->conn);
  if (!state) state = lost ? kConnectionLost : "XX000";
  return failure_90(state, text);
}

void ignore_notice(void*, const char*) {}

// ---- bounds on every wait for the server
//
// Connecting is bounded by libpq's connect_timeout, a dead peer is noticed
// by TCP keepalives and tcp_user_timeout; the connection string overrides
// each of these. A statement may take the lock timeout plus kAnswerMargin:
// the server cancels it itself then (statement_timeout), and when even that
// answer does not come in kAnswerGrace more the server is taken for gone,
// the connection is closed and the call fails; the next call connects anew.

constexpr const char* kDefaultKeys[] = {"connect_timeout", "keepalives", "keepalives_idle",
                                        "keepalives_interval", "keepalives_count", "tcp_user_timeout"};
constexpr const char* kDefaultValues[] = {"10", "1", "30", "10", "3", "30000"};
constexpr int kAnswerMargin = 10000;  // ms beyond the lock timeout
constexpr int kAnswerGrace = 2000;    // ms beyond the server's own cancel
constexpr const char* kQueryCanceled = "57014";

// "host:port" of the server `conn` talks to (or last tried).
std::string server_name(PGconn* conn) {
  const char* host = PQhost(conn);
  const char* port = PQport(conn);
  std::string name = host && *host ? host : "localhost";
  if (port && *port) name += ":" + std::string(port);
  return name;
}

int statement_bound_ms(const Connection* c) { return std::max(1, c->timeout_ms) + kAnswerMargin; }

// Waits until the socket is ready for `events` or `until` passes; false
// when it passed.
bool wait_socket(PGconn* conn, short events, LockClock::time_point until) {
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - LockClock::now()).count();
    if (left <= 0) return false;
    pollfd p{PQsocket(conn), events, 0};
    const int n = ::poll(&p, 1, static_cast<int>(std::min<long long>(left, 1000)));
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return true;  // let libpq meet the error
  }
}

// The result of what was just sent (`sent` is PQsend*'s answer), as PQexec
// gives it: the last result, or the first error. False when the server did
// not answer in time: the connection is then closed (the next call makes it
// anew) and `out` holds nothing.
bool await_result(Connection* c, int sent, Result& out) {
  out.reset(nullptr);
  PGconn* conn = c->conn;
  if (!sent) {
    out.reset(PQgetResult(conn));  // nothing was sent: libpq's error, if any
    while (PGresult* more = PQgetResult(conn)) PQclear(more);
    return true;
  }
  const auto until = LockClock::now() + std::chrono::milliseconds(statement_bound_ms(c) + kAnswerGrace);
  bool in_time = true;
  for (int flushed; (flushed = PQflush(conn)) == 1;) {
    if (!wait_socket(conn, POLLIN | POLLOUT, until)) {
      in_time = false;
      break;
    }
    if (!PQconsumeInput(conn)) break;
  }
  for (;;) {
    while (in_time && PQisBusy(conn)) {
      if (!wait_socket(conn, POLLIN, until)) {
        in_time = false;
        break;
      }
      if (!PQconsumeInput(conn)) break;
    }
    if (!in_time) {
      // Closing our end makes libpq see the connection lost, so it gives up
      // the statement and the next call connects again.
      ::shutdown(PQsocket(conn), SHUT_RDWR);
      PQconsumeInput(conn);
      while (PGresult* more = PQgetResult(conn)) PQclear(more);
      out.reset(nullptr);
      return false;
    }
    PGresult* r = PQgetResult(conn);
    if (!r) break;
    const ExecStatusType status = PQresultStatus(r);
    if (out.get() && PQresultStatus(out.get()) == PGRES_FATAL_ERROR) {
      PQclear(r);  // the first error stands
    } else {
      out.reset(r);
    }
    if (status == PGRES_COPY_IN || status == PGRES_COPY_OUT || status == PGRES_COPY_BOTH) break;
  }
  return true;
}

// A server that did not answer, or could not be reached, is not asked again
// within the same call: the call's later statements fail at once with the
// same words, so one call waits one bound, not one per statement.
struct Unanswered {
  uint64_t call = 0;
  std::string conninfo;
  Failure failure;
};
thread_local Unanswered unanswered;

Failure remember_unanswered(const std::string& conninfo, Failure f) {
  if (call_serial() != 0) unanswered = {call_serial(), conninfo, f};
  return f;
}

const Failure* unanswered_in_call(const std::string& conninfo) {
  const uint64_t call = call_serial();
  return call != 0 && unanswered.call == call && unanswered.conninfo == conninfo ? &unanswered.failure : nullptr;
}

// The failure of a statement the server did not answer in time.
Failure no_answer(Connection* c) {
  if (c->batch_depth > 0) c->doomed = true;
  const int ms = statement_bound_ms(c) + kAnswerGrace;
  const std::string text = "the server " + server_name(c->conn) + " did not answer within " +
                           std::to_string(ms / 1000) + "." + std::to_string(ms % 1000 / 100) +
                           " s; the statement was cancelled and the connection closed";
  return remember_unanswered(c->conninfo, failure_90(kQueryCanceled, text));
}

// PQexec within the bound; false when the server did not answer in time.
bool bounded_exec(Connection* c, const std::string& sql, Result& out) {
  return await_result(c, PQsendQuery(c->conn, sql.c_str()), out);
}

// Settings of a fresh (or remade) connection.
Failure set_up(Connection* c) {
  PQsetNoticeProcessor(c->conn, ignore_notice, nullptr);
  PQsetnonblocking(c->conn, 1);
  c->prepared.clear();
  c->lock_timeout_now = std::max(1, c->timeout_ms);
  return exec(c, "SET lock_timeout = " + std::to_string(c->lock_timeout_now) +
                     "; SET statement_timeout = " + std::to_string(statement_bound_ms(c)) +
                     "; SET client_min_messages = warning");
}

// ---- waiting for another station's lock (the call's deadline is the
// store's, see driver.h)

using Clock = LockClock;

// The lock wait this statement may still make, in milliseconds.
int allowed_wait_ms(int timeout_ms) {
  if (!in_call()) return timeout_ms;
  const auto now = Clock::now();
  const auto until = lock_wait_deadline(now, std::chrono::milliseconds(timeout_ms));
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - now).count();
  return static_cast<int>(std::max<long long>(1, left));
}

std::string lock_arguments(const std::string& schema) { return schema_lock_arguments(schema); }

// Before a statement outside any transaction: the session's lock timeout
// becomes what the call may still wait once it has waited, and the whole
// timeout again after the call. Inside a transaction nothing is changed: a
// rollback would undo the setting behind our back.
void fit_lock_timeout(Connection* c) {
  const int wanted = call_deadline() ? allowed_wait_ms(c->timeout_ms) : std::max(1, c->timeout_ms);
  if (wanted == c->lock_timeout_now || PQtransactionStatus(c->conn) != PQTRANS_IDLE) return;
  Result r;
  if (bounded_exec(c, "SET lock_timeout = " + std::to_string(wanted), r) &&
      PQresultStatus(r.get()) == PGRES_COMMAND_OK)
    c->lock_timeout_now = wanted;
}

// After a statement: one that gave up waiting for another station's lock
// waited, and starts the call's deadline at its own start. One that only
// found the deadline already spent did not wait.
void note_lock_wait(const Failure& f, Clock::time_point started, bool deadline_spent, int timeout_ms) {
  if (f.sqlstate != "55P03" || deadline_spent) return;
  count_lock_wait();
  lock_wait_deadline(started, std::chrono::milliseconds(timeout_ms));  // sets the call's, if it has none yet
}

bool deadline_spent() {
  const std::optional<Clock::time_point> until = call_deadline();
  return until && Clock::now() >= *until;
}

}  // namespace

// The schema's write lock: one advisory lock per schema name.
std::string schema_lock_arguments(const std::string& schema) {
  uint32_t h = 2166136261u;
  for (unsigned char ch : schema) h = (h ^ ch) * 16777619u;
  return "1466004068, " + std::to_string(static_cast<int32_t>(h));
}

Connection* acquire(const std::string& conninfo, const std::string& schema, int busy_timeout_ms,
                    Failure& failure) {
  MutexLock lock(registry_mutex);
  const pid_t self = ::getpid();
  for (Connection* c : registry) {
    // A connection inherited through fork() belongs to the parent: the
    // child must neither use nor close it (closing would end the parent's
    // session on the shared socket).
    if (c->conninfo == conninfo && c->schema == schema && c->owner == self) {
      ++c->references;
      return c;
    }
  }
  // The bounds come first, so that what the connection string names wins.
  std::vector<const char*> keys(std::begin(kDefaultKeys), std::end(kDefaultKeys));
  std::vector<const char*> values(std::begin(kDefaultValues), std::end(kDefaultValues));
  keys.insert(keys.end(), {"dbname", "fallback_application_name", nullptr});
  values.insert(values.end(), {conninfo.c_str(), "warden", nullptr});
  if (const Failure* f = unanswered_in_call(conninfo)) {
    failure = *f;
    return nullptr;
  }
  PGconn* conn = PQconnectdbParams(keys.data(), values.data(), 1);
  if (!conn || PQstatus(conn) != CONNECTION_OK) {
    failure = failure_90(kCannotConnect, conn ? PQerrorMessage(conn) : "out of memory");
    if (conn) remember_unanswered(conninfo, failure);
    PQfinish(conn);
    return nullptr;
  }
  auto* c = new Connection;
  c->driver = &postgresql_driver();
  c->conn = conn;
  c->conninfo = conninfo;
  c->schema = schema;
  c->owner = self;
  c->timeout_ms = busy_timeout_ms;
  c->references = 1;
  failure = set_up(c);
  if (failure.code) {
    PQfinish(conn);
    delete c;
    return nullptr;
  }
  registry.push_back(c);
  return c;
}

void retain(Connection* c) {
  MutexLock lock(registry_mutex);
  ++c->references;
}

void release(Connection* c) {
  if (!c) return;
  MutexLock lock(registry_mutex);
  if (c->owner != ::getpid()) return;  // the parent's, see acquire()
  if (--c->references > 0) return;
  registry.erase(std::remove(registry.begin(), registry.end(), c), registry.end());
  PQfinish(c->conn);  // an open transaction ends with the session, rolled back
  delete c;
}

namespace {

// Connects again, with the settings of a fresh connection; not within a
// call that already found the server silent or out of reach.
Failure remake(Connection* c) {
  if (const Failure* f = unanswered_in_call(c->conninfo)) return *f;
  PQreset(c->conn);
  if (PQstatus(c->conn) != CONNECTION_OK)
    return remember_unanswered(c->conninfo, failure_90(kCannotConnect, PQerrorMessage(c->conn)));
  return set_up(c);
}

// Whether `f` says the connection itself went: the server ended the
// session (restart, pg_terminate_backend, idle_session_timeout, a crash),
// or it could not be reached.
bool connection_went(Connection* c, const Failure& f) {
  // A statement the server did not answer in time is not run again: it may
  // have run, and asking once more would wait the bound a second time.
  if (f.sqlstate == kQueryCanceled) return false;
  if (PQstatus(c->conn) == CONNECTION_BAD) return true;
  const std::string& s = f.sqlstate;
  return s.rfind("08", 0) == 0 || s == "57P01" || s == "57P02" || s == "57P03" || s == "57P05";
}

// Whether the next statement runs on its own, with no transaction open
// that a lost connection would take with it.
bool on_its_own(Connection* c) {
  return c->batch_depth == 0 && !c->reading && PQtransactionStatus(c->conn) == PQTRANS_IDLE;
}

}  // namespace

Failure ready(Connection* c) {
  if (PQstatus(c->conn) == CONNECTION_OK) return {};
  if (c->batch_depth > 0 || c->reading) {
    c->doomed = c->doomed || c->batch_depth > 0;
    return failure_90(kConnectionLost, "the connection to the server was lost; the transaction was rolled back");
  }
  return remake(c);
}

// ---- parameters and results

void Params::bytes(const void* data, int length) {
  types_.push_back(17);  // bytea
  values_.push_back(static_cast<const char*>(data));
  lengths_.push_back(length);
  formats_.push_back(1);
}

void Params::scalar(Oid type, uint64_t v, int width) {
  scratch_.emplace_back();
  char* p = scratch_.back().data();
  for (int i = 0; i < width; ++i) p[i] = static_cast<char>(v >> (8 * (width - 1 - i)));
  types_.push_back(type);
  values_.push_back(p);
  lengths_.push_back(width);
  formats_.push_back(1);
}

void Params::text(const std::string& v) {
  types_.push_back(25);  // text
  values_.push_back(v.c_str());
  lengths_.push_back(static_cast<int>(v.size()));
  formats_.push_back(0);
}

void Params::int2(int16_t v) { scalar(21, static_cast<uint16_t>(v), 2); }
void Params::int4(int32_t v) { scalar(23, static_cast<uint32_t>(v), 4); }
void Params::int8(int64_t v) { scalar(20, static_cast<uint64_t>(v), 8); }

namespace {
uint64_t big_endian(const char* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = (v << 8) | static_cast<unsigned char>(p[i]);
  return v;
}
}  // namespace

int64_t Result::int8(int row, int column) const {
  return PQgetlength(result_, row, column) == 8
             ? static_cast<int64_t>(big_endian(PQgetvalue(result_, row, column), 8))
             : 0;
}

int32_t Result::int4(int row, int column) const {
  const int n = PQgetlength(result_, row, column);
  if (n == 8) return static_cast<int32_t>(int8(row, column));
  return n == 4 ? static_cast<int32_t>(big_endian(PQgetvalue(result_, row, column), 4)) : 0;
}

int16_t Result::int2(int row, int column) const {
  return PQgetlength(result_, row, column) == 2
             ? static_cast<int16_t>(big_endian(PQgetvalue(result_, row, column), 2))
             : 0;
}

const char* Result::bytes(int row, int column, int& length) const {
  length = PQgetlength(result_, row, column);
  return PQgetvalue(result_, row, column);
}

// ---- statements

namespace {

Failure run_prepared(Connection* c, const std::string& sql, const Params& params, Result& out,
                     std::string* constraint) {
  auto found = c->prepared.find(sql);
  if (found == c->prepared.end()) {
    const std::string name = "warden_" + std::to_string(c->prepared.size() + 1);
    if (!await_result(c, PQsendPrepare(c->conn, name.c_str(), sql.c_str(), params.size(), params.types()), out))
      return no_answer(c);
    if (PQresultStatus(out.get()) != PGRES_COMMAND_OK) return result_failure(c, out.get(), constraint);
    found = c->prepared.emplace(sql, name).first;
  }
  if (!await_result(c, PQsendQueryPrepared(c->conn, found->second.c_str(), params.size(), params.values(),
                                           params.lengths(), params.formats(), 1),
                    out))
    return no_answer(c);
  const ExecStatusType status = PQresultStatus(out.get());
  if (status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) return {};
  return result_failure(c, out.get(), constraint);
}

Failure run_plain(Connection* c, const std::string& sql) {
  Result r;
  if (!bounded_exec(c, sql, r)) return no_answer(c);
  const ExecStatusType status = PQresultStatus(r.get());
  if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK) return {};
  return result_failure(c, r.get(), nullptr);
}

// Runs one statement within the call's lock deadline. One that ran on its
// own and met a connection the server had already ended (an idle station
// after a restart or failover) runs once more on a new one: only a second
// failure is the call's. Inside a transaction nothing is run again; the
// transaction went with the connection.
template <typename Statement>
Failure within_deadline(Connection* c, Statement statement) {
  for (int attempt = 1;; ++attempt) {
    if (Failure f = ready(c); f.code) return f;
    const bool alone = on_its_own(c);
    fit_lock_timeout(c);
    const bool spent = deadline_spent();
    const auto started = Clock::now();
    Failure f = statement();
    note_lock_wait(f, started, spent, c->timeout_ms);
    if (f.code == 0 || attempt == 2 || !alone || !connection_went(c, f)) return f;
    if (PQstatus(c->conn) == CONNECTION_OK) {
      if (Failure again = remake(c); again.code) return again;
    }
  }
}

}  // namespace

Failure run(Connection* c, const std::string& sql, const Params& params, Result& out,
            std::string* constraint) {
  return within_deadline(c, [&] { return run_prepared(c, sql, params, out, constraint); });
}

Failure exec(Connection* c, const std::string& sql) {
  return within_deadline(c, [&] { return run_plain(c, sql); });
}

Failure begin_write(Connection* c) {
  if (c->batch_depth > 0) return exec(c, "SAVEPOINT warden_write");
  // As with the SQLite driver: no write transaction inside a read scope
  // (its BEGIN would fail, and the rollback after it end the scope's).
  if (c->reading)
    return {kFileSystemError, sqlstate_code("25001"), "cannot start a transaction within a transaction", "25001"};
  const std::string lock = lock_arguments(c->schema);
  Result r;
  // No transaction is open yet: a connection the server ended while the
  // station was idle is made anew once, as for a statement on its own.
  for (int attempt = 1;; ++attempt) {
    if (Failure f = ready(c); f.code) return f;
    if (!bounded_exec(c, "BEGIN; SELECT pg_try_advisory_xact_lock(" + lock + ")", r)) return no_answer(c);
    if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) break;
    Failure f = result_failure(c, r.get(), nullptr);
    if (PQstatus(c->conn) == CONNECTION_OK) bounded_exec(c, "ROLLBACK", r);
    if (attempt == 2 || !connection_went(c, f)) return f;
    if (PQstatus(c->conn) == CONNECTION_OK) {
      if (Failure again = remake(c); again.code) return again;
    }
  }
  if (PQntuples(r.get()) == 1 && PQgetvalue(r.get(), 0, 0)[0] == 't') return {};
  // Another station's batch holds the schema: wait, within the deadline.
  count_lock_wait();
  if (!bounded_exec(c, "SET LOCAL lock_timeout = " + std::to_string(allowed_wait_ms(c->timeout_ms)) +
                          "; SELECT pg_advisory_xact_lock(" + lock + ")",
                    r))
    return no_answer(c);
  if (PQresultStatus(r.get()) == PGRES_TUPLES_OK) return {};
  Failure f = result_failure(c, r.get(), nullptr);
  if (PQstatus(c->conn) == CONNECTION_OK) bounded_exec(c, "ROLLBACK", r);
  return f;
}

}  // namespace warden::store::pg
