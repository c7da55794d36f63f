// What the benchmarks on the PostgreSQL driver share: the server they run
// on ($WARDEN_BENCH_PG, a libpq connection string; bench/compare.sh starts
// a temporary cluster and sets it), a database of their own per fixture
// (the store's schema is named after the data file, "ward", so each
// installation needs its own database), tables filled with COPY rather than
// one store call per record, and a raw libpq connection for the baselines.
// Kept apart so the SQLite benchmarks need none of it.
#pragma once

#include <benchmark/benchmark.h>
#include <libpq-fe.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/record_store.h"

namespace warden::bench {

// The server's connection string; "" when none was given.
const std::string& bench_server();

// Ends the benchmark with a clear reason when there is no server; true
// when there is one.
bool need_server(benchmark::State& state);

// The connection string of database `name` on the server. With `build`,
// the database is made when it is missing or was left half-built, and
// `build` fills it (given its connection string); a finished one is
// reused. Aborts the process when the server refuses.
std::string server_database(const std::string& name, const std::function<void(const std::string&)>& build);

// A new, empty database `name` (an earlier one of that name is dropped);
// answers its connection string.
std::string fresh_database(const std::string& name);

// The store's options for the database `conninfo`.
store::Options server_options(const std::string& conninfo);

// A connection of its own to a server database, for baselines and fixture
// building. Aborts the process when it cannot connect or a statement
// fails: a baseline that did nothing would make any subject look slow.
class RawServer {
 public:
  explicit RawServer(const std::string& conninfo);
  ~RawServer();
  RawServer(const RawServer&) = delete;
  RawServer& operator=(const RawServer&) = delete;

  void exec(const std::string& sql);
  int64_t scalar(const std::string& sql);
  // Prepares `sql` under `name` (parameters typed by the server).
  void prepare(const char* name, const std::string& sql, int params);
  // Runs a prepared statement with binary parameters; answers the rows it
  // returned (or affected).
  int run(const char* name, int count, const char* const* values, const int* lengths);
  // Streams `records` records made by `make` (record number i, the
  // record's bytes) into schema.table with COPY, in one transaction.
  void copy(const store::TableDef& def, const std::string& schema, const std::string& table, int records,
            const std::function<void(int, void*)>& make);
  // Runs a prepared one-row query with binary parameters; answers its
  // first column (in text). Aborts when it fails.
  int64_t scalar_prepared(const char* name, int count, const char* const* values, const int* lengths);
  // One round trip with no work in it (a prepared SELECT 1): the least a
  // call that asks the server must cost. False when it failed.
  bool round_trip();
  PGconn* conn() const { return conn_; }

 private:
  PGconn* conn_ = nullptr;
  bool round_trip_prepared_ = false;
};

// Big-endian bytes of an integer, as libpq's binary parameters want them.
struct Int4 {
  explicit Int4(int32_t v);
  char bytes[4];
};
struct Int2 {
  explicit Int2(int16_t v);
  char bytes[2];
};

}  // namespace warden::bench
