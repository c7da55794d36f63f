// The benchmarks' server pieces; see bench_server.h.
#include "bench_server.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "store/pg_sql.h"

namespace warden::bench {
namespace {

// Makes or reuses databases on a PostgreSQL server and runs raw SQL on them through libpq. The
// server string comes from the environment; server_database and fresh_database work over an admin
// connection and answer that string with the database's name added. A RawServer owns one
// connection for its lifetime, and its prepared statements live in that connection, so prepare has
// to come before run or scalar_prepared of the same name on the same object. Failed statements end
// in fail, which prints libpq's message and aborts; round_trip answers false instead.
[[noreturn]] void fail(PGconn* conn, const std::string& what) {
  std::fprintf(stderr, "warden_bench: %s: %s\n", what.c_str(), conn ? PQerrorMessage(conn) : "no connection");
  std::abort();
}

// A null result counts as failed too, since PQresultStatus answers PGRES_FATAL_ERROR for it.
bool ok(PGresult* r) {
  const ExecStatusType s = PQresultStatus(r);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

}  // namespace

const std::string& bench_server() {
  // Read once, on the first call; later changes to the environment have no effect.
  static const std::string server = [] {
    const char* given = std::getenv("WARDEN_BENCH_PG");
    return std::string(given ? given : "");
  }();
  return server;
}

bool need_server(benchmark::State& state) {
  if (!bench_server().empty()) return true;
  // SkipWithError does not leave the benchmark function, so the caller must return when this
  // answers false.
  state.SkipWithError("no server: WARDEN_BENCH_PG is not set (bench/compare.sh starts one)");
  return false;
}

std::string server_database(const std::string& name, const std::function<void(const std::string&)>& build) {
  // Suits the keyword=value form of a connection string; a dbname already in it is overridden, as
  // libpq takes the last one. The name goes unquoted into DROP and CREATE but as a literal into
  // the catalog query, so it must be a plain lower-case identifier.
  const std::string conninfo = bench_server() + " dbname=" + name;
  RawServer admin(bench_server());
  const bool exists = admin.scalar("SELECT count(*) FROM pg_database WHERE datname = '" + name + "'") > 0;
  if (exists) {
    RawServer db(conninfo);
    // Only a finished build leaves its mark.
    if (db.scalar("SELECT count(*) FROM pg_tables WHERE schemaname = 'public' AND tablename = 'built'") > 0)
      return conninfo;
    // The connection db is still open on this database, and a plain DROP would be refused; FORCE
    // ends that session.
    admin.exec("DROP DATABASE " + name + " WITH (FORCE)");
  }
  admin.exec("CREATE DATABASE " + name);
  std::fprintf(stderr, "warden_bench: building database %s\n", name.c_str());
  build(conninfo);
  RawServer db(conninfo);
  // VACUUM cannot run inside a transaction block, so each one is a statement of its own.
  db.exec("VACUUM ANALYZE ward.ope");
  db.exec("VACUUM ANALYZE ward.access");
  // Must stay last: a process that aborts during the build or the vacuum leaves no mark, and the
  // next run drops the database and builds it again.
  db.exec("CREATE TABLE public.built (at timestamptz DEFAULT now())");
  return conninfo;
}

std::string fresh_database(const std::string& name) {
  RawServer admin(bench_server());
  // Holds back the notice that DROP ... IF EXISTS raises when there is nothing to drop.
  admin.exec("SET client_min_messages = warning");
  admin.exec("DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
  admin.exec("CREATE DATABASE " + name);
  return bench_server() + " dbname=" + name;
}

store::Options server_options(const std::string& conninfo) {
  store::Options o;
  o.driver = store::DriverKind::PostgreSQL;
  o.connection = conninfo;
  return o;
}

RawServer::RawServer(const std::string& conninfo) {
  conn_ = PQconnectdb(conninfo.c_str());
  if (!conn_ || PQstatus(conn_) != CONNECTION_OK) fail(conn_, "cannot connect to " + conninfo);
  // Replaces libpq's default processor, which prints notices to stderr among the benchmark's
  // output.
  PQsetNoticeProcessor(conn_, [](void*, const char*) {}, nullptr);
}

RawServer::~RawServer() { PQfinish(conn_); }

void RawServer::exec(const std::string& sql) {
  PGresult* r = PQexec(conn_, sql.c_str());
  if (!ok(r)) fail(conn_, sql);
  PQclear(r);
}

int64_t RawServer::scalar(const std::string& sql) {
  PGresult* r = PQexec(conn_, sql.c_str());
  // Exactly one row is required; an empty answer aborts just as an SQL error does.
  if (!ok(r) || PQntuples(r) != 1) fail(conn_, sql);
  const int64_t v = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
  PQclear(r);
  return v;
}

void RawServer::prepare(const char* name, const std::string& sql, int params) {
  PGresult* r = PQprepare(conn_, name, sql.c_str(), params, nullptr);
  if (!ok(r)) fail(conn_, sql);
  PQclear(r);
}

int RawServer::run(const char* name, int count, const char* const* values, const int* lengths) {
  std::vector<int> formats(static_cast<size_t>(count), 1);
  // The final 1 asks for binary results, which need no parsing here because only the rows are
  // counted.
  PGresult* r = PQexecPrepared(conn_, name, count, values, lengths, formats.data(), 1);
  if (!ok(r)) fail(conn_, name);
  // A statement that returns no rows gives its affected count as a string, such as "3"; for a
  // command without a count the string is empty and atoi makes it 0.
  const int rows = PQresultStatus(r) == PGRES_TUPLES_OK ? PQntuples(r) : std::atoi(PQcmdTuples(r));
  PQclear(r);
  return rows;
}

int64_t RawServer::scalar_prepared(const char* name, int count, const char* const* values, const int* lengths) {
  std::vector<int> formats(static_cast<size_t>(count), 1);
  // Parameters go in binary, but the final 0 asks for a text result, which strtoll can read.
  PGresult* r = PQexecPrepared(conn_, name, count, values, lengths, formats.data(), 0);
  if (!ok(r) || PQntuples(r) != 1) fail(conn_, name);
  const int64_t v = std::strtoll(PQgetvalue(r, 0, 0), nullptr, 10);
  PQclear(r);
  return v;
}

bool RawServer::round_trip() {
  if (!round_trip_prepared_) prepare("warden_round_trip", "SELECT 1", 0);
  // Reached only after a successful prepare, which otherwise aborts; preparing the same name twice
  // on one connection would be an error.
  round_trip_prepared_ = true;
  PGresult* r = PQexecPrepared(conn_, "warden_round_trip", 0, nullptr, nullptr, nullptr, 1);
  const bool done = PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) == 1;
  PQclear(r);
  return done;
}

void RawServer::copy(const store::TableDef& def, const std::string& schema, const std::string& table,
                     int records, const std::function<void(int, void*)>& make) {
  std::string columns;
  for (int f = 0; f < def.field_count; ++f) columns += (f ? ", " : "") + store::pg::quoted(def.fields[f].name);
  exec("BEGIN");
  PGresult* r = PQexec(conn_, ("COPY " + store::pg::qualified(schema, table) + " (" + columns + ") FROM STDIN").c_str());
  if (PQresultStatus(r) != PGRES_COPY_IN) fail(conn_, "COPY");
  PQclear(r);
  std::vector<unsigned char> record(def.record_size);
  std::string line, chunk;
  static const char hex[] = "0123456789abcdef";
  for (int i = 1; i <= records; ++i) {
    // Fields that make leaves alone are sent as zeros, not as the previous record's values.
    std::fill(record.begin(), record.end(), 0);
    make(i, record.data());
    line.clear();
    for (int f = 0; f < def.field_count; ++f) {
      const store::FieldDef& field = def.fields[f];
      const unsigned char* p = record.data() + field.offset;
      if (f) line += '\t';
      if (field.type == store::FieldType::Text) {
        line += "\\\\x";  // COPY's escape of the backslash of bytea's hex form
        for (size_t b = 0; b < field.width; ++b) {
          line += hex[p[b] >> 4];
          line += hex[p[b] & 15];
        }
      } else if (field.type == store::FieldType::Short) {
        int16_t v;
        std::memcpy(&v, p, 2);
        line += std::to_string(v);
      } else {
        int32_t v;
        std::memcpy(&v, p, 4);
        line += std::to_string(v);
      }
    }
    line += '\n';
    chunk += line;
    // Sends about 1 MiB at a time to spare a libpq call per row; the second condition flushes the
    // last, partly filled chunk.
    if (chunk.size() > (1 << 20) || i == records) {
      if (PQputCopyData(conn_, chunk.data(), static_cast<int>(chunk.size())) != 1) fail(conn_, "COPY data");
      chunk.clear();
    }
  }
  if (PQputCopyEnd(conn_, nullptr) != 1) fail(conn_, "COPY end");
  // The first result is the COPY's own status; reading on until null finishes the command before
  // COMMIT is sent.
  r = PQgetResult(conn_);
  if (!ok(r)) fail(conn_, "COPY");
  PQclear(r);
  while ((r = PQgetResult(conn_))) PQclear(r);
  exec("COMMIT");
}

Int4::Int4(int32_t v) {
  // The highest byte goes first, with shifts of 24, 16, 8 and 0: 258 becomes 00 00 01 02. Going
  // through uint32_t gives negatives their two's complement bytes, so -2 becomes ff ff ff fe.
  for (int i = 0; i < 4; ++i) bytes[i] = static_cast<char>(static_cast<uint32_t>(v) >> (8 * (3 - i)));
}

Int2::Int2(int16_t v) {
  bytes[0] = static_cast<char>(static_cast<uint16_t>(v) >> 8);
  bytes[1] = static_cast<char>(static_cast<uint16_t>(v) & 0xff);
}

}  // namespace warden::bench
