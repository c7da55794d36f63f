// Record store benchmarks, each against a baseline measured in the same run:
//   - a lookup by key through the store against the same lookup as a raw
//     prepared SQLite statement on the same file (autocommit, and inside
//     one open transaction where the adapter's own cost shows most);
//   - one next() step of a key-order scan over 1,000 and over 1,000,000
//     records, which should cost about the same;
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
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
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
  Files() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : ".";
  }
  std::string folder_;
  store::Table* tables_[2] = {nullptr, nullptr};
};

constexpr int kLookupRecords = 1000;

std::vector<AccessRecord> lookup_keys() {
  std::mt19937 random(11);
  std::vector<AccessRecord> keys;
  for (int i = 0; i < 4096; ++i) keys.push_back(Files::key_of(static_cast<int>(random() % kLookupRecords)));
  return keys;
}

void GetByKey_Store(benchmark::State& state, bool in_transaction) {
  store::Table* t = Files::get().table(kLookupRecords);
  const std::vector<AccessRecord> keys = lookup_keys();
  std::unique_ptr<store::Batch> batch;
  if (in_transaction) batch = std::make_unique<store::Batch>(t);
  size_t i = 0;
  for (auto _ : state) {
    AccessRecord r = keys[i++ & 4095];
    if (store::get(t, kAccKey, &r) != 0) state.SkipWithError("not found");
    benchmark::DoNotOptimize(r);
  }
}

void GetByKey_RawSqlite(benchmark::State& state, bool in_transaction) {
  Files::get().table(kLookupRecords);
  sqlite3* db = nullptr;
  sqlite3_open_v2(Files::get().db("Access1000").c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v3(db,
                     "SELECT recno, application, operator, hashnumber, access FROM access "
                     "WHERE application = ?1 AND operator = ?2 AND hashnumber = ?3",
                     -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
  if (in_transaction) sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
  const std::vector<AccessRecord> keys = lookup_keys();
  size_t i = 0;
  for (auto _ : state) {
    AccessRecord r = keys[i++ & 4095];
    sqlite3_bind_int(stmt, 1, r.application);
    sqlite3_bind_int(stmt, 2, r.operator_number);
    sqlite3_bind_int(stmt, 3, r.hashnumber);
    if (sqlite3_step(stmt) != SQLITE_ROW) state.SkipWithError("not found");
    int64_t number = sqlite3_column_int64(stmt, 0);
    r.application = static_cast<int16_t>(sqlite3_column_int(stmt, 1));
    r.operator_number = static_cast<int16_t>(sqlite3_column_int(stmt, 2));
    r.hashnumber = static_cast<int16_t>(sqlite3_column_int(stmt, 3));
    r.access = static_cast<int32_t>(sqlite3_column_int64(stmt, 4));
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(number);
    benchmark::DoNotOptimize(r);
  }
  if (in_transaction) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

BENCHMARK_CAPTURE(GetByKey_RawSqlite, autocommit, false);
BENCHMARK_CAPTURE(GetByKey_Store, autocommit, false);
BENCHMARK_CAPTURE(GetByKey_RawSqlite, in_transaction, true);
BENCHMARK_CAPTURE(GetByKey_Store, in_transaction, true);

// One step of a key-order scan; at the end the scan starts over (once per
// 1,000 steps at most, on the small table).
void NextStep(benchmark::State& state) {
  store::Table* t = Files::get().table(static_cast<int>(state.range(0)));
  store::command(t, state.range(1) ? "QUICKSCAN=on" : "QUICKSCAN=off");
  store::set_start(t, kAccKey);
  AccessRecord r;
  for (auto _ : state) {
    if (store::next(t, &r) != 0) {
      store::set_start(t, kAccKey);
      store::next(t, &r);
    }
    benchmark::DoNotOptimize(r);
  }
  store::command(t, "QUICKSCAN=off");
}
BENCHMARK(NextStep)->ArgNames({"records", "quickscan"})
    ->Args({1000, 0})->Args({1000000, 0})->Args({1000, 1})->Args({1000000, 1});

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
