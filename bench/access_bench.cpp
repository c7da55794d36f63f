// Access-check and login benchmarks, each against a baseline in the same run:
//   - WD_ALLOWED for an Operator in a known area, auditing off, against the
//     two raw prepared SQLite point lookups (name, then access) it stands for;
//   - WD_ALLOWED for a Supervisor, which reads no table;
//   - WD_ALLOWED with "audit use" on, rollback journal against WAL;
//   - the start-up of a login over 10,000 operators who have no level record
//     in the application yet, and one password verification beside it.
// Everything runs on real files in a temporary folder, through the headless
// backend so no window is shown.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "access/access.h"
#include "access/audit.h"
#include "common/text.h"
#include "session/login.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "store/passwords.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "platform/platform.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "ui/headless/headless_backend.h"
#include "warden/warden.h"

namespace {

using namespace warden;

constexpr int kAreas = 50;

// One installation: a data folder with its Warden.Ini, opened by the
// library as a first login would.
class Station {
 public:
  explicit Station(bool wal, int operators = 1) {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-bench-XXXXXX").string();
    folder_ = ::mkdtemp(pattern.data()) ? pattern : ".";
    std::ofstream(folder_ + "/Warden.Ini") << "[Warden]\npath=" << folder_
                                           << (wal ? "\njournal=wal\n" : "\n");
    platform::overrides().current_folder = folder_;
    platform::overrides().system_config_folder = folder_ + "/etc";
    ui::install_backend(&ui_);
    reset_security_tables();
    reset_sessions();
    forget_area_numbers();
    reload_settings();
    set_file_names();
    for (SecurityTable* t : {&operators_table, &access_table, &names_table, &log_table})
      store::create(*t->def, t->full_name);
    add_operators(operators);
    app = register_application("BENCH");
    open_or_create(access_table);
    put_session({app, 1, kOperator, 0, "olly"});
    for (int a = 1; a <= kAreas; ++a) {
      AreaMiss miss;
      int32_t number = find_or_register_area(app, "AREA" + std::to_string(a), miss);
      put_access(app, 1, number, 3);
    }
  }
  ~Station() {
    reset_security_tables();
    reset_sessions();
    ui::install_backend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  std::string db() const { return folder_ + "/Ward.db"; }
  int32_t app = 0;

 private:
  void add_operators(int operators) {
    store::Table* table = nullptr;
    store::open(table, kOperatorsTable, operators_table.full_name);
    store::Batch batch(table);
    for (int i = 1; i <= operators; ++i) {
      OperatorRecord r;
      store::clear(kOperatorsTable, &r);
      set_field(r.login, store_scramble("u" + std::to_string(i)));
      set_field(r.surname, "Surname" + std::to_string(i));
      set_field(r.firstname, "First");
      r.number = static_cast<int16_t>(i);
      store::add(table, &r);
    }
    batch.commit();
    store::close(table);
  }
  std::string folder_;
  ui::headless::HeadlessBackend ui_;
};

void BM_AllowedOperator(benchmark::State& state) {
  Station station(false);
  int a = 0;
  for (auto _ : state) {
    std::string area = "AREA" + std::to_string(1 + a++ % kAreas);
    benchmark::DoNotOptimize(WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0));
  }
}
BENCHMARK(BM_AllowedOperator);

// What WD_ALLOWED stands for, done by hand: the area's number by name, then
// the operator's access by key, two prepared statements in autocommit.
void BM_TwoRawLookups(benchmark::State& state) {
  Station station(false);
  sqlite3* db = nullptr;
  sqlite3_open_v2(station.db().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* name = nullptr;
  sqlite3_stmt* access = nullptr;
  sqlite3_prepare_v2(db, "SELECT hashnumber FROM sna WHERE appnumber = ? AND name = ?", -1, &name, nullptr);
  sqlite3_prepare_v2(db, "SELECT access FROM access WHERE application = ? AND operator = ? AND hashnumber = ?",
                     -1, &access, nullptr);
  int a = 0;
  for (auto _ : state) {
    const std::string stored = store_scramble("AREA" + std::to_string(1 + a++ % kAreas)).substr(0, kNameWidth);
    sqlite3_bind_int(name, 1, station.app);
    sqlite3_bind_blob(name, 2, stored.data(), kNameWidth, SQLITE_TRANSIENT);
    int hash = sqlite3_step(name) == SQLITE_ROW ? sqlite3_column_int(name, 0) : 0;
    sqlite3_reset(name);
    sqlite3_bind_int(access, 1, station.app);
    sqlite3_bind_int(access, 2, 1);
    sqlite3_bind_int(access, 3, hash);
    benchmark::DoNotOptimize(sqlite3_step(access) == SQLITE_ROW ? sqlite3_column_int(access, 0) : 0);
    sqlite3_reset(access);
  }
  sqlite3_finalize(name);
  sqlite3_finalize(access);
  sqlite3_close(db);
}
BENCHMARK(BM_TwoRawLookups);

void BM_AllowedSupervisor(benchmark::State& state) {
  Station station(false);
  put_session({station.app, 1, kSupervisor, 0, "sue"});
  for (auto _ : state) benchmark::DoNotOptimize(WD_ALLOWED(station.app, "AREA1", 5, 0));
}
BENCHMARK(BM_AllowedSupervisor);

// Each check with "audit use" on commits one Log entry.
void BM_AllowedAuditUse(benchmark::State& state) {
  Station station(state.range(0) == 1);
  WD_SECURITY(station.app, 7);
  for (auto _ : state) benchmark::DoNotOptimize(WD_ALLOWED(station.app, "AREA1", 5, 0));
  WD_SECURITY(station.app, 8);
  state.SetLabel(state.range(0) == 1 ? "wal" : "rollback");
}
BENCHMARK(BM_AllowedAuditUse)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A first login into a new application over 10,000 operators: every one of
// them gets his level record, in one transaction. Option 1 ends the login
// after the count, so only the start-up is measured.
void BM_LoginStartUp10000(benchmark::State& state) {
  Station station(false, 10000);
  int n = 0;
  for (auto _ : state) {
    const std::string name = "NEWAPP" + std::to_string(n++);
    benchmark::DoNotOptimize(run_login(name, 1));
  }
}
BENCHMARK(BM_LoginStartUp10000)->Unit(benchmark::kMillisecond)->Iterations(5);

// The search behind pressing OK in "User Login" (before the one password
// verification) when the user typed is the last of N operators, against
// one raw prepared statement reading every row of the same table: the
// floor any scan in physical order has.
void BM_LoginFindsTheLastOperator(benchmark::State& state) {
  const int operators = static_cast<int>(state.range(0));
  Station station(false, operators);
  take_use(operators_table);
  OperatorRecord record;
  const std::string last = "u" + std::to_string(operators);
  for (auto _ : state) benchmark::DoNotOptimize(find_login(last, record));
  release(operators_table);
}
BENCHMARK(BM_LoginFindsTheLastOperator)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The most a login search through the key costs: eight letters (256
// letter-case forms) that nobody has.
void BM_LoginEightLettersNobodyHas(benchmark::State& state) {
  Station station(false, static_cast<int>(state.range(0)));
  take_use(operators_table);
  OperatorRecord record;
  for (auto _ : state) benchmark::DoNotOptimize(find_login("abcdefgh", record));
  release(operators_table);
}
BENCHMARK(BM_LoginEightLettersNobodyHas)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_RawScanOfTheOperators(benchmark::State& state) {
  const int operators = static_cast<int>(state.range(0));
  Station station(false, operators);
  sqlite3* db = nullptr;
  sqlite3_open_v2(station.db().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db, "SELECT rowid, login, firstname, surname, password, number FROM ope", -1, &stmt, nullptr);
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(stmt) == SQLITE_ROW) rows += sqlite3_column_bytes(stmt, 1) > 0;
    sqlite3_reset(stmt);
    benchmark::DoNotOptimize(rows);
  }
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_RawScanOfTheOperators)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_PasswordVerification(benchmark::State& state) {
  char field[kPasswordWidth];
  make_password_verifiers("S3cret", field);
  for (auto _ : state) benchmark::DoNotOptimize(verify_password("S3cret", field, false));
}
BENCHMARK(BM_PasswordVerification)->Unit(benchmark::kMillisecond);

}  // namespace
