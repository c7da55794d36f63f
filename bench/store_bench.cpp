// Record store benchmarks, each against a baseline measured in the same run:
//   - a lookup by key through the store against the same lookup as a raw
//     prepared SQLite statement on the same file (autocommit, and inside
//     one open transaction where the adapter's own cost shows most);
//   - one next() step of a key-order scan over 1,000,000 records against
//     the same over 1,000, which should cost about the same;
//   - adds inside one Batch against adds that each commit (items_per_second
//     gives the cost of one add).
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
// in autocommit or inside one open transaction.
class RawKeyLookup {
 public:
  explicit RawKeyLookup(bool in_transaction) : in_transaction_(in_transaction) {
    sqlite3_open_v2(Files::get().db("Access1000").c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_busy_timeout(db_, 10000);
    sqlite3_prepare_v3(db_,
                       "SELECT recno, application, operator, hashnumber, access FROM access "
                       "WHERE application = ?1 AND operator = ?2 AND hashnumber = ?3",
                       -1, SQLITE_PREPARE_PERSISTENT, &stmt_, nullptr);
    if (in_transaction_) sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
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
// keys in the same mode, timed after it in the same function.
void GetByKey(benchmark::State& state, bool in_transaction) {
  store::Table* t = Files::get().table(kLookupRecords);
  const std::vector<AccessRecord> keys = lookup_keys();
  size_t i = 0;
  bench::SubjectClock clock;
  double subject = 0;
  {
    std::unique_ptr<store::Batch> batch;
    if (in_transaction) batch = std::make_unique<store::Batch>(t);
    clock = bench::SubjectClock();
    for (auto _ : state) {
      AccessRecord r = keys[i++ & 4095];
      if (store::get(t, kAccKey, &r) != 0) state.SkipWithError("not found");
      benchmark::DoNotOptimize(r);
    }
    subject = clock.ns_per_iteration(state);
  }
  RawKeyLookup raw(in_transaction);
  bool found = true;
  const double baseline = bench::baseline_ns(
      [&] {
        AccessRecord r = keys[i++ & 4095];
        found &= raw.get(r);
        benchmark::DoNotOptimize(r);
      },
      bench::baseline_budget(clock.elapsed()));
  if (!found) state.SkipWithError("the raw lookup missed");
  bench::report_ratio(state, subject, baseline);
}

BENCHMARK_CAPTURE(GetByKey, autocommit, false)->UseRealTime();
BENCHMARK_CAPTURE(GetByKey, in_transaction, true)->UseRealTime();

// One step of a key-order scan over 1,000,000 records, against the same
// over 1,000 in the same function; at the end a scan starts over (once per
// 1,000 steps, on the small table).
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
  store::command(big, quickscan);
  store::set_start(big, kAccKey);
  const auto step = steps(big);
  bench::SubjectClock clock;
  for (auto _ : state) step();
  const double subject = clock.ns_per_iteration(state);
  store::command(big, "QUICKSCAN=off");
  store::command(small, quickscan);
  store::set_start(small, kAccKey);
  bench::report_ratio(state, subject, bench::baseline_ns(steps(small), bench::baseline_budget(clock.elapsed())));
  store::command(small, "QUICKSCAN=off");
  state.SetLabel("against 1000 records");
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

void Adds_InOneBatch(benchmark::State& state) {
  store::Table* t = adds_table();
  const int adds = static_cast<int>(state.range(0));
  for (auto _ : state) {
    store::Batch batch(t);
    for (int i = 0; i < adds; ++i)
      if (add_next(t) != 0) state.SkipWithError("add failed");
    if (batch.commit() != 0) state.SkipWithError("commit failed");
  }
  state.SetItemsProcessed(state.iterations() * adds);
}
BENCHMARK(Adds_InOneBatch)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void Adds_EachCommitted(benchmark::State& state) {
  store::Table* t = adds_table();
  const int adds = static_cast<int>(state.range(0));
  for (auto _ : state)
    for (int i = 0; i < adds; ++i)
      if (add_next(t) != 0) state.SkipWithError("add failed");
  state.SetItemsProcessed(state.iterations() * adds);
}
BENCHMARK(Adds_EachCommitted)->Arg(200)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
