// Record store benchmarks, each against a baseline interleaved with it in
// the same function:
//   - a lookup by key through the store against the same lookup as a raw
//     prepared SQLite statement on the same file (autocommit, and inside
//     one open transaction where the adapter's own cost shows most);
//   - one next() step of a key-order scan over 1,000,000 records against
//     the same over 1,000, which should cost about the same;
//   - adds inside one Batch, and adds that each commit, against as many
//     raw inserts in one transaction, or each in autocommit, in turns
//     (items_per_second gives the cost of one add).
// The files live in a temporary folder on the disk the system's temporary
// folder is on, built once per run (the million-record file takes seconds).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench_library.h"
#include "bench_support.h"
#include "store/record_store.h"
#include "store/tables.h"

namespace {

using namespace warden;

class Files {
 public:
  static Files& get() {
    static Files files;
    return files;
  }
  ~Files() {
    for (store::Table*& t : tables_) store::close(t);
  }

  std::string name(const std::string& file) const { return folder_ + "/" + file + "\\!access"; }
  std::string db(const std::string& file) const { return folder_ + "/" + file + ".db"; }

  // An open Access table holding `records` records, created on first use.
  store::Table* table(int records) {
    const std::string file = "Access" + std::to_string(records);
    store::Table*& t = tables_[records == 1000 ? 0 : 1];
    if (t) return t;
    store::create(kAccessTable, name(file));
    store::open(t, kAccessTable, name(file));
    store::Batch batch(t);
    for (int i = 0; i < records; ++i) {
      AccessRecord r = key_of(i);
      r.access = i;
      store::add(t, &r);
    }
    return t;
  }

  static AccessRecord key_of(int i) {
    AccessRecord r{};
    r.application = static_cast<int16_t>(1 + i / 10000);
    r.operator_number = static_cast<int16_t>((i / 100) % 100);
    r.hashnumber = static_cast<int16_t>(i % 100);
    return r;
  }

 private:
  Files() : scratch_("warden-bench"), folder_(scratch_.path()) {}
  bench::BenchFolder scratch_;  // removed with what it holds, after the tables close
  const std::string folder_;
  store::Table* tables_[2] = {nullptr, nullptr};
};

constexpr int kLookupRecords = 1000;

std::vector<AccessRecord> lookup_keys() {
  std::mt19937 random(11);
  std::vector<AccessRecord> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(Files::key_of(static_cast<int>(random() % kLookupRecords)));
  return keys;
}

// The same lookups as a raw prepared statement on a connection of its own,
// in autocommit or inside one open (read) transaction.
class RawKeyLookup {
 public:
  explicit RawKeyLookup(bool in_transaction) : in_transaction_(in_transaction) {
    sqlite3_open_v2(Files::get().db("Access1000").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_prepare_v3(db_,
                       "SELECT recno, application, operator, hashnumber, access FROM access "
                       "WHERE application = ?1 AND operator = ?2 AND hashnumber = ?3",
                       -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    // A read transaction: the store's batch beside it holds the write lock.
    if (in_transaction_) sqlite3_exec(db_, "BEGIN", nullptr, nullptr, nullptr);
  }
  ~RawKeyLookup() {
    if (in_transaction_) sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_finalize(stmt_);
    sqlite3_close(db_);
  }
  // False when the record is missing.
  bool get(AccessRecord& r) {
    sqlite3_bind_int(stmt_, 1, r.application);
    sqlite3_bind_int(stmt_, 2, r.operator_number);
    sqlite3_bind_int(stmt_, 3, r.hashnumber);
    const bool found = sqlite3_step(stmt_) == SQLITE_ROW;
    if (found) {
      benchmark::DoNotOptimize(sqlite3_column_int64(stmt_, 0));
      r.application = static_cast<int16_t>(sqlite3_column_int(stmt_, 1));
      r.operator_number = static_cast<int16_t>(sqlite3_column_int(stmt_, 2));
      r.hashnumber = static_cast<int16_t>(sqlite3_column_int(stmt_, 3));
      r.access = static_cast<int32_t>(sqlite3_column_int64(stmt_, 4));
    }
    sqlite3_reset(stmt_);
    return found;
  }

 private:
  bool in_transaction_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* stmt_ = nullptr;
};

// A lookup by key through the store, against the raw lookup of the same
// keys in the same mode, interleaved in the same function; limit: one
// pread of the file's header (in autocommit, the least a read that must
// see other stations' commits costs).
void GetByKey(benchmark::State& state, bool in_transaction) {
  store::Table* t = Files::get().table(kLookupRecords);
  const std::vector<AccessRecord> keys = lookup_keys();
  size_t i = 0, j = 0;
  std::unique_ptr<store::Batch> batch;
  if (in_transaction) batch = std::make_unique<store::Batch>(t);
  RawKeyLookup raw(in_transaction);
  bench::HeaderRead header(Files::get().db("Access1000"));
  bool found = true, raw_found = true, read = true;
  bench::Limit limit;
  if (!in_transaction) limit = {"one pread of the file's header", [&] { read &= header.read(); }};
  bench::measure_interleaved(
      state,
      [&] {
        AccessRecord r = keys[i++ & 4095];
        found &= store::get(t, kAccKey, &r) == 0;
        benchmark::DoNotOptimize(r);
      },
      [&] {
        AccessRecord r = keys[j++ & 4095];
        raw_found &= raw.get(r);
        benchmark::DoNotOptimize(r);
      },
      limit);
  if (!found) state.SkipWithError("the store's lookup missed");
  if (!raw_found) state.SkipWithError("the raw lookup missed");
  if (!read) state.SkipWithError("the header read failed");
  bench::set_label(state, in_transaction ? "in one transaction" : "autocommit", limit);
}

BENCHMARK_CAPTURE(GetByKey, autocommit, false)->UseRealTime();
BENCHMARK_CAPTURE(GetByKey, in_transaction, true)->UseRealTime();

// One step of a key-order scan over 1,000,000 records, against the same
// over 1,000, interleaved in the same function; at the end a scan starts
// over (once per 1,000 steps, on the small table).
void NextStep(benchmark::State& state) {
  const auto steps = [](store::Table* t) {
    return [t] {
      AccessRecord r;
      if (store::next(t, &r) != 0) {
        store::set_start(t, kAccKey);
        store::next(t, &r);
      }
      benchmark::DoNotOptimize(r);
    };
  };
  const char* quickscan = state.range(1) ? "QUICKSCAN=on" : "QUICKSCAN=off";
  store::Table* big = Files::get().table(static_cast<int>(state.range(0)));
  store::Table* small = Files::get().table(1000);
  for (store::Table* t : {big, small}) {
    store::command(t, quickscan);
    store::set_start(t, kAccKey);
  }
  bench::measure_interleaved(state, steps(big), steps(small));
  for (store::Table* t : {big, small}) store::command(t, "QUICKSCAN=off");
  bench::set_label(state, "against 1000 records");
}
BENCHMARK(NextStep)->ArgNames({"records", "quickscan"})->Args({1000000, 0})->Args({1000000, 1})->UseRealTime();

// Adds to a table of its own; keys from a running counter stay unique.
store::Table* adds_table() {
  static store::Table* t = [] {
    store::Table* table = nullptr;
    store::create(kAccessTable, Files::get().name("Adds"));
    store::open(table, kAccessTable, Files::get().name("Adds"));
    return table;
  }();
  return t;
}

int add_next(store::Table* t) {
  static int n = 0;
  AccessRecord r{};
  r.application = static_cast<int16_t>(1 + n / 30000);
  r.operator_number = static_cast<int16_t>(n % 30000);
  r.access = n++;
  return store::add(t, &r);
}

// The same adds as raw inserts on a connection of its own to the same
// file, keys from a counter of their own (negative applications).
class RawAdds {
 public:
  RawAdds() : file_(Files::get().db("Adds")), insert_(file_.prepare(
      "INSERT INTO access (application, operator, hashnumber, access) VALUES (?1, ?2, 0, ?3)")) {}
  bool add() {
    sqlite3_bind_int(insert_, 1, -1 - n_ / 30000);
    sqlite3_bind_int(insert_, 2, n_ % 30000);
    sqlite3_bind_int(insert_, 3, n_++);
    const bool done = sqlite3_step(insert_) == SQLITE_DONE;
    sqlite3_reset(insert_);
    return done;
  }
  bool run(const char* sql) { return sqlite3_exec(file_.db(), sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

 private:
  bench::RawFile file_;
  sqlite3_stmt* insert_;
  static inline int n_ = 0;  // across runs: each run's keys are new
};

// Adds inside one Batch against the same number of raw inserts in one
// transaction, call by call in turns.
void Adds_InOneBatch(benchmark::State& state) {
  store::Table* t = adds_table();
  const int adds = static_cast<int>(state.range(0));
  RawAdds raw;
  bool added = true, raw_added = true;
  bench::measure_alternating(
      state,
      [&] {
        store::Batch batch(t);
        for (int i = 0; i < adds; ++i) added &= add_next(t) == 0;
        added &= batch.commit() == 0;
      },
      [&] {
        raw_added &= raw.run("BEGIN IMMEDIATE");
        for (int i = 0; i < adds; ++i) raw_added &= raw.add();
        raw_added &= raw.run("COMMIT");
      });
  if (!added) state.SkipWithError("an add failed");
  if (!raw_added) state.SkipWithError("a raw insert failed");
  state.SetItemsProcessed(state.iterations() * adds);
}
BENCHMARK(Adds_InOneBatch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Adds that each commit against as many raw inserts in autocommit.
void Adds_EachCommitted(benchmark::State& state) {
  store::Table* t = adds_table();
  const int adds = static_cast<int>(state.range(0));
  RawAdds raw;
  bool added = true, raw_added = true;
  bench::measure_alternating(
      state,
      [&] {
        for (int i = 0; i < adds; ++i) added &= add_next(t) == 0;
      },
      [&] {
        for (int i = 0; i < adds; ++i) raw_added &= raw.add();
      });
  if (!added) state.SkipWithError("an add failed");
  if (!raw_added) state.SkipWithError("a raw insert failed");
  state.SetItemsProcessed(state.iterations() * adds);
}
BENCHMARK(Adds_EachCommitted)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
