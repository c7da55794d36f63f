// Scale benchmarks: what must not grow with the number of operators.
//   - the user browse (its real row builder, with the level and work-group
//     records) moving a page or a line over 1,000,000 operators added in
//     shuffled order, against the same moves over 1,000 (shuffled, and in
//     key order) measured in turns within the same iterations, so that a
//     busy machine slows both alike; the counter "ratio" is big / small;
//   - the login start-up count over 100,000 operators whose level records
//     exist, against the same count as one raw query alternating with it,
//     and over operators who have none yet, against the raw adding of
//     their records and the same count;
//   - the search behind OK for a login of non-ASCII letters stored last,
//     against the same search for an ASCII login.
// Operator numbers are 16 bits, so past 32,000 they repeat; nothing here
// relies on them being unique.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "access/access.h"
#include "bench_browsing.h"
#include "bench_library.h"
#include "bench_support.h"
#include "common/text.h"
#include "platform/platform.h"
#include "raw_checks.h"
#include "login/login.h"
#include "session/operator_lookup.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "store/tables.h"
#include "ui/browse_engine.h"
#include "ui/headless/headless_backend.h"
#include "ui/window_request.h"
#include "users/operator_browse.h"

namespace {

using namespace warden;
namespace browse = ui::browse;
using Clock = std::chrono::steady_clock;

constexpr int32_t kApplication = 1;
constexpr int kMovesPerTurn = 20;

ui::headless::HeadlessBackend& backend() {
  static ui::headless::HeadlessBackend headless;
  ui::install_backend(&headless);
  return headless;
}

// ---- the user browse

struct BrowseFile {
  SecurityTable operators;
  store::Table* access = nullptr;
};

class BrowseFiles {
 public:
  static BrowseFiles& get() {
    static BrowseFiles files;
    return files;
  }
  ~BrowseFiles() {
    access_table.handle = nullptr;
    for (auto& [which, file] : files_) {
      store::close(file.operators.handle);
      store::close(file.access);
    }
  }

  // Operators with their level and work-group records, as after a first
  // listing: numbers 1 to 32,000 repeating, so the Access table holds
  // 64,000 records at most.
  BrowseFile& file(int records, bool scattered) {
    const std::pair<int, bool> which{records, scattered};
    if (auto found = files_.find(which); found != files_.end()) return found->second;
    BrowseFile& f = files_[which];
    const std::string base = folder_.path() + "/Ward" + std::to_string(records) + (scattered ? "s" : "o") + "\\!";
    f.operators.def = &kOperatorsTable;
    f.operators.full_name = base + kOperatorsTable.name;
    store::create(kOperatorsTable, f.operators.full_name);
    store::create(kAccessTable, base + kAccessTable.name);
    store::open(f.operators.handle, kOperatorsTable, f.operators.full_name);
    store::open(f.access, kAccessTable, base + kAccessTable.name);
    bench::add_operators(f.operators.handle, records, scattered);
    store::Batch batch(f.access);
    for (int number = 1; number <= std::min(records, 32000); ++number)
      for (int16_t hash : {kLevelHash, kWorkgroupHash}) {
        AccessRecord a{static_cast<int16_t>(kApplication), static_cast<int16_t>(number), hash,
                       hash == kLevelHash ? kOperator : 0};
        store::add(f.access, &a);
      }
    batch.commit();
    return f;
  }
  // The size of a file made by file(), in MiB.
  double file_mib(int records, bool scattered) const {
    std::error_code ignored;
    const auto bytes = std::filesystem::file_size(
        folder_.path() + "/Ward" + std::to_string(records) + (scattered ? "s" : "o") + ".db", ignored);
    return static_cast<double>(bytes) / (1024.0 * 1024.0);
  }

 private:
  bench::BenchFolder folder_{"warden-scale-bench"};
  std::map<std::pair<int, bool>, BrowseFile> files_;
};

// One open user browse; several may be open at once on one backend.
class UserBrowse {
 public:
  explicit UserBrowse(BrowseFile& file) : file_(file), window_(operator_browse_definition()) {
    backend();
    access_table.handle = file.access;
    list_.table = &file.operators;
    list_.key = kOpeKey;
    list_.record = &record_;
    list_.label = "wd_operators";
    list_.list = 1;
    list_.build_row = [](const void* record) {
      return operator_browse_row(kApplication, *static_cast<const OperatorRecord*>(record));
    };
    list_.fill_writes = true;
    rows_ = window_.control_def(list_.list).rows;
    store::clear(kOperatorsTable, &record_);
    browse::begin(b_, window_, list_, ui::kRequestNone);
    browse::open_list(b_);
    browse::window_refresh(b_);
  }
  ~UserBrowse() {
    browse::end(b_);
    // The file's own handle: a later benchmark's reset of the shared tables
    // must not close it under the files that own it.
    if (access_table.handle == file_.access) access_table.handle = nullptr;
  }

  // Turns back at either end, so a small and a big table do the same work.
  void page() { move(ui::EventKind::PageDown, ui::EventKind::PageUp); }
  void line() {
    window_.control(list_.list).value = down_ ? rows_ : 1;
    move(ui::EventKind::ScrollDown, ui::EventKind::ScrollUp);
  }
  // `moves` moves; the seconds they took.
  template <typename Move>
  double turn(Move move_once, int moves) {
    access_table.handle = file_.access;
    const auto start = Clock::now();
    for (int i = 0; i < moves; ++i) move_once(*this);
    benchmark::DoNotOptimize(b_.page.data());
    return std::chrono::duration<double>(Clock::now() - start).count();
  }

 private:
  void move(ui::EventKind down, ui::EventKind up) {
    browse::scroll(b_, down_ ? down : up);
    if (b_.to_fetch > 0) down_ = !down_;
  }
  BrowseFile& file_;
  ui::Window window_;
  OperatorRecord record_{};
  browse::ListDef list_;
  browse::Browse b_;
  int rows_ = 0;
  bool down_ = true;
};

// Moves over the big file and over the small one in turns; reports the
// microseconds of one move on each and their ratio.
template <typename Move>
void compare_sizes(benchmark::State& state, Move move_once) {
  const bool small_scattered = state.range(0) != 0;
  UserBrowse big(BrowseFiles::get().file(1000000, true));
  UserBrowse small(BrowseFiles::get().file(1000, small_scattered));
  // Warm both: the first pages of a file come from the disk cache.
  small.turn(move_once, 200);
  big.turn(move_once, 200);
  double big_seconds = 0, small_seconds = 0;
  for (auto _ : state) {
    small_seconds += small.turn(move_once, kMovesPerTurn);
    big_seconds += big.turn(move_once, kMovesPerTurn);
  }
  const double moves = static_cast<double>(state.iterations()) * kMovesPerTurn;
  state.counters["big_us"] = big_seconds / moves * 1e6;
  state.counters["small_us"] = small_seconds / moves * 1e6;
  state.counters["ratio"] = big_seconds / small_seconds;
  state.counters["big_file_mib"] = BrowseFiles::get().file_mib(1000000, true);
  state.SetLabel(std::string("1M shuffled vs 1k ") + (small_scattered ? "shuffled" : "in key order"));
}

void BM_ScaleUserBrowsePage(benchmark::State& state) {
  compare_sizes(state, [](UserBrowse& b) { b.page(); });
}
BENCHMARK(BM_ScaleUserBrowsePage)->ArgName("small_shuffled")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

void BM_ScaleUserBrowseLine(benchmark::State& state) {
  compare_sizes(state, [](UserBrowse& b) { b.line(); });
}
BENCHMARK(BM_ScaleUserBrowseLine)->ArgName("small_shuffled")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// ---- the login

// A data folder with its Warden.Ini and `operators` users, as the library
// finds it at a login.
class Station {
 public:
  Station(int operators, const std::string& last_login) : scratch_("warden-scale"), folder_(scratch_.path()) {
    backend();
    std::ofstream(folder_ + "/Warden.Ini") << "[Warden]\npath=" << folder_ << "\n";
    platform::overrides().current_folder = folder_;
    platform::overrides().system_config_folder = folder_ + "/etc";
    reset_security_tables();
    reset_sessions();
    forget_area_numbers();
    reload_settings();
    set_file_names();
    for (SecurityTable* t : {&operators_table, &access_table, &names_table, &log_table})
      store::create(*t->def, t->full_name);
    store::Table* table = nullptr;
    store::open(table, kOperatorsTable, operators_table.full_name);
    {
      store::Batch batch(table);
      for (int i = 1; i <= operators; ++i) {
        OperatorRecord r;
        store::clear(kOperatorsTable, &r);
        const std::string login = i == operators ? last_login : "u" + std::to_string(i);
        set_field(r.login, store_scramble(login).substr(0, kLoginWidth));
        set_field(r.surname, "Surname" + std::to_string(i));
        set_field(r.firstname, "First");
        r.number = static_cast<int16_t>(i % 32000 + 1);
        store::add(table, &r);
      }
      batch.commit();
    }
    store::close(table);
    app = register_application("BENCH");
    open_or_create(access_table);
    take_use(operators_table);
  }
  ~Station() {
    reset_security_tables();
    reset_sessions();
  }
  std::string db() const { return folder_ + "/Ward.db"; }
  // Every third operator number gets an initial access in every
  // application, so a third of the users have a level once it is made.
  void give_initial_access() const {
    store::Batch batch(access_table.handle);
    for (int n = 3; n <= 32001; n += 3) {
      AccessRecord a{0, static_cast<int16_t>(n), kInitialAccessHash, kOperator};
      for (int16_t application = 1; application <= 8; ++application) {
        a.application = application;
        store::add(access_table.handle, &a);
      }
    }
    batch.commit();
  }
  int32_t app = 0;

 private:
  bench::BenchFolder scratch_;  // removed with what it holds, after the library lets go
  const std::string folder_;
};

// The start-up count of a login into an application where every operator
// has his level record already, against the same count as one raw query,
// alternating call by call.
void BM_ScaleStartUpCountExisting(benchmark::State& state) {
  Station station(static_cast<int>(state.range(0)), "last");
  station.give_initial_access();
  put_session(Session{station.app, 0, kSupervisor, 0, ""});
  count_users_with_access(station.app);  // makes the level records
  bench::RawFile file(station.db());
  sqlite3_stmt* count = file.prepare(bench::kRawStartUpCount);
  int32_t users = 0;
  int64_t raw_users = -1;
  bench::measure_alternating(
      state, [&] { users = count_users_with_access(station.app); },
      [&] {
        sqlite3_bind_int(count, 1, station.app);
        raw_users = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
        sqlite3_reset(count);
      });
  if (raw_users != users) state.SkipWithError("the raw count differs from the library's");
  state.counters["users"] = users;
}
BENCHMARK(BM_ScaleStartUpCountExisting)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The start-up count of a first login into a new application (every
// operator's level record is made, from the initial access of a third of
// them), against the raw adding of the same records and the same count in
// one transaction, call by call. The raw route works on applications that
// have the same initial access and that the library's turns do not use.
void BM_ScaleStartUpCountNew(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  Station station(static_cast<int>(state.range(0)), "last");
  station.give_initial_access();
  bench::RawFile file(station.db());
  sqlite3_stmt* add = file.prepare(bench::kRawAddLevels);
  sqlite3_stmt* count = file.prepare(bench::kRawStartUpCount);
  int n = 0;
  int16_t raw_application = 8;  // the last given initial access
  int32_t users = 0;
  int64_t raw_users = -1;
  bool raw_done = true;
  clock::duration subject{}, baseline{};
  for (auto _ : state) {
    state.PauseTiming();
    const int32_t app = register_application("NEW" + std::to_string(n++));
    put_session(Session{app, 0, kSupervisor, 0, ""});
    state.ResumeTiming();
    auto start = clock::now();
    users = count_users_with_access(app);
    subject += clock::now() - start;
    state.PauseTiming();
    start = clock::now();
    raw_done &= sqlite3_exec(file.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_bind_int(add, 1, raw_application);
    raw_done &= sqlite3_step(add) == SQLITE_DONE;
    sqlite3_reset(add);
    sqlite3_bind_int(count, 1, raw_application--);
    raw_users = sqlite3_step(count) == SQLITE_ROW ? sqlite3_column_int64(count, 0) : -1;
    sqlite3_reset(count);
    raw_done &= sqlite3_exec(file.db(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    baseline += clock::now() - start;
    state.ResumeTiming();
    if (app >= raw_application) state.SkipWithError("the library's applications met the raw ones");
  }
  if (!raw_done || raw_users != users) state.SkipWithError("the raw count differs from the library's");
  const double calls = static_cast<double>(std::max<int64_t>(state.iterations(), 1));
  bench::report_ratio(state, static_cast<double>(subject.count()) / calls, static_cast<double>(baseline.count()) / calls);
  state.counters["users"] = users;
}
BENCHMARK(BM_ScaleStartUpCountNew)->Arg(10000)->Arg(100000)->Iterations(3)->Unit(benchmark::kMillisecond);

// The search behind OK when the user typed is stored last, his login of
// Latin, Greek or Cyrillic letters typed in another case.
void BM_ScaleFindLoginLast(benchmark::State& state) {
  const char* const stored[] = {"zed", "Müller", "Άρης", "Иван"};
  const char* const typed[] = {"ZED", "MÜLLER", "ΆΡΗΣ", "иВАН"};
  const auto which = static_cast<size_t>(state.range(1));
  Station station(static_cast<int>(state.range(0)), stored[which]);
  OperatorRecord record;
  bool found = false;
  for (auto _ : state) benchmark::DoNotOptimize(found = find_login(typed[which], record));
  state.counters["found"] = found;
  state.SetLabel(stored[which]);
}
BENCHMARK(BM_ScaleFindLoginLast)
    ->ArgNames({"operators", "login"})
    ->ArgsProduct({{10000, 100000}, {0, 1, 2, 3}})
    ->Args({1000000, 1})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
