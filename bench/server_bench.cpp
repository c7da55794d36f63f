// Benchmarks of many stations, and of the PostgreSQL driver where they have
// no SQLite twin in the same function, each against a raw baseline taken in
// turns with it:
//   - the start-up of a login over 10,000 operators on the server (the
//     application's level records exist), against the same count as one
//     raw libpq query, call by call; limit: one round trip;
//   - sixteen stations (processes, each with its own connection) checking
//     an Operator's rights in known areas with "audit use" on, all at once,
//     through the library and by the raw route (the raw check and its Log
//     entry), three rounds of a second each in turns, on the server and on
//     a data file in either journal mode: the time per check of the whole
//     installation (one over the throughput), each station's checks per
//     second (min, median, max: a station starved of the lock shows) and
//     the latency of one check at the median and 99th percentile.
// The server comes from WARDEN_BENCH_PG (bench/compare.sh starts one);
// without it these benchmarks end with that reason.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "access/access.h"
#include "bench_library.h"
#include "bench_server.h"
#include "bench_support.h"
#include "common/text.h"
#include "login/login.h"
#include "raw_checks.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/passwords.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/toolkit.h"
#include "warden/warden.h"

namespace {

using namespace warden;

[[noreturn]] void give_up(const char* why) {
  std::fprintf(stderr, "warden_bench: %s\n", why);
  std::abort();
}

void create_tables() {
  for (SecurityTable* t : {&operators_table, &access_table, &names_table, &log_table})
    if (store::create(*t->def, t->full_name) != 0) give_up("cannot create the tables");
}

// ---- login start-up

std::string login_of(int i) {
  std::string login(6, 'a');
  for (int p = 5; p >= 0; --p, i /= 26) login[static_cast<size_t>(p)] = static_cast<char>('a' + i % 26);
  return login;
}

// The server's twin of the login benchmarks' file: `operators` users with
// the same verifiers, streamed in with COPY, and "BENCH" started up once.
std::string server_login_fixture(int operators) {
  return bench::server_database("bench_login" + std::to_string(operators), [operators](const std::string& c) {
    bench::BenchFolder folder("warden-server-login");
    bench::LibraryAt library(folder.path(), false, c);
    create_tables();
    char verifiers[kPasswordWidth];
    make_password_verifiers("S3cret", verifiers);
    bench::RawServer raw(c);
    raw.copy(kOperatorsTable, "ward", kOperatorsTable.name, operators, [&](int i, void* data) {
      auto& r = *static_cast<OperatorRecord*>(data);
      store::clear(kOperatorsTable, &r);
      set_field(r.login, store_scramble(login_of(i)).substr(0, kLoginWidth));
      set_field(r.surname, "Surname" + std::to_string(i));
      set_field(r.firstname, "First");
      std::copy(verifiers, verifiers + kPasswordWidth, r.password);
      r.number = static_cast<int16_t>((i - 1) % 32000 + 1);
    });
    if (run_login("BENCH", 1) != kNoUsersYet || !library.boxes().empty()) give_up("the first start-up failed");
  });
}

// The start-up through WD_LOGINOPT against the same count as one raw libpq
// query on a connection of its own, alternating call by call; and one
// round trip.
void BM_ServerLoginStartUp(benchmark::State& state) {
  if (!bench::need_server(state)) return;
  const int operators = static_cast<int>(state.range(0));
  const std::string conninfo = server_login_fixture(operators);
  bench::BenchFolder folder("warden-server-login");
  bench::RawServer raw(conninfo);
  raw.prepare("count",
              "SELECT count(*) FROM ward.ope WHERE number IN (SELECT \"operator\" FROM ward.access "
              "WHERE application = $1::smallint AND hashnumber = 0 AND access <> 0)",
              1);
  bench::LibraryAt library(folder.path(), false, conninfo);
  int32_t application = 0;
  bool right = true, raw_right = true, done = true;
  const bench::Limit limit{"one round trip to the server", [&] { done &= raw.round_trip(); }};
  bench::measure_alternating(
      state, [&] { right &= WD_LOGINOPT("BENCH", -1, 1) == kNoUsersYet; },
      [&] {
        if (application == 0) application = WD_APPLICATIONNUMBER("BENCH", -1);
        const bench::Int2 app(static_cast<int16_t>(application));
        const char* values[] = {app.bytes};
        const int lengths[] = {2};
        raw_right &= raw.scalar_prepared("count", 1, values, lengths) == 0;
      },
      limit);
  if (!right || !library.boxes().empty()) state.SkipWithError("the start-up did not end after the count");
  if (!raw_right || !done) state.SkipWithError("the raw count failed");
  bench::set_label(state, "postgresql", limit);
}
BENCHMARK(BM_ServerLoginStartUp)
    ->ArgNames({"operators"})
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- stations at once

constexpr int kAreas = 20;
constexpr int32_t kGranted = 5;
constexpr int kRounds = 3;
constexpr auto kRoundTime = std::chrono::seconds(1);

std::string area_name(int a) { return "AREA" + std::to_string(a); }
std::string station_login(int s) { return "op" + std::to_string(s); }

// What the stations share: the application and the areas' numbers.
struct Installation {
  int32_t app = 0;
  std::vector<int32_t> areas;
};

// An installation with the areas registered and every station's operator
// in the Operators table at level Operator with initial access 5, all
// through the library; nothing stays open.
Installation build_installation(const std::string& folder, const std::string& connection, bool wal, int stations) {
  bench::LibraryAt library(folder, wal, connection);
  create_tables();
  Installation made;
  made.app = register_application("BENCH");
  open_or_create(access_table);
  for (int a = 1; a <= kAreas; ++a) {
    AreaMiss miss;
    made.areas.push_back(find_or_register_area(made.app, area_name(a), miss));
    if (made.areas.back() == 0) give_up("cannot register an area");
  }
  for (int s = 1; s <= stations; ++s) {
    put_access(made.app, s, kInitialAccessHash, kGranted);
    bench::log_in(made.app, static_cast<int16_t>(s), kOperator, station_login(s));
  }
  if (!library.boxes().empty()) give_up("the installation showed a box");
  return made;
}

// Where a station runs and how it checks.
struct StationPlan {
  std::string folder;      // the data folder
  std::string connection;  // the server database, or "" for the file
  bool wal = false;
  bool raw = false;  // the raw route instead of the library
  Installation installation;
};

// A station's checks: through the library (its own state and connection,
// its operator logged in, every area checked once, "audit use" on), or by
// the raw route (the raw check and its Log entry). `check(a)` answers
// for area a; `done()` ends the station's part.
class StationChecks {
 public:
  StationChecks(const StationPlan& plan, int s) : plan_(plan), s_(s) {
    for (int a = 1; a <= kAreas; ++a) names_.push_back(area_name(a));
    if (plan.raw) {
      open_raw();
      return;
    }
    own_ = std::make_unique<bench::BenchFolder>("warden-station");
    library_ = std::make_unique<bench::LibraryAt>(own_->path(), plan.wal, plan.connection, plan.folder);
    app_ = register_application("BENCH");
    open_or_create(access_table);
    bench::log_in(app_, static_cast<int16_t>(s), kOperator, station_login(s));
    for (int a = 0; a < kAreas; ++a) right_ &= check(a) == kGranted;
    WD_SECURITY(app_, 7);
  }
  ~StationChecks() {
    if (library_) WD_SECURITY(app_, 8);
  }
  int32_t check(int a) {
    const std::string& area = names_[static_cast<size_t>(a)];
    if (library_) return WD_ALLOWED(app_, area.data(), static_cast<int32_t>(area.size()), 0);
    const int32_t number = plan_.installation.areas[static_cast<size_t>(a)];
    if (server_) return server_entries_[static_cast<size_t>(a)].run(*server_, "entry");
    const int32_t answer = file_check_->answer(number);
    return file_entries_[static_cast<size_t>(a)].insert() ? answer : -1;
  }
  bool right() const { return right_ && (!library_ || library_->boxes().empty()); }

 private:
  void open_raw() {
    const Installation& in = plan_.installation;
    app_ = in.app;
    if (!plan_.connection.empty()) {
      server_ = std::make_unique<bench::RawServer>(plan_.connection);
      server_->prepare("entry", bench::kRawServerCheckAndEntry, 9);
      for (int a = 0; a < kAreas; ++a)
        server_entries_.emplace_back(station_login(s_), in.app, s_, in.areas[static_cast<size_t>(a)],
                                     names_[static_cast<size_t>(a)]);
      return;
    }
    file_check_ = std::make_unique<bench::RawFileCheck>(plan_.folder + "/Ward.db", bench::kRawOperatorCheck, in.app, s_);
    for (int a = 0; a < kAreas; ++a)
      file_entries_.emplace_back(file_check_->file(), station_login(s_), in.app, in.areas[static_cast<size_t>(a)],
                                 names_[static_cast<size_t>(a)]);
  }
  const StationPlan& plan_;
  int s_;
  int32_t app_ = 0;
  bool right_ = true;
  std::vector<std::string> names_;
  std::unique_ptr<bench::BenchFolder> own_;
  std::unique_ptr<bench::LibraryAt> library_;
  std::unique_ptr<bench::RawServer> server_;
  std::vector<bench::ServerCheckAndEntry> server_entries_;
  std::unique_ptr<bench::RawFileCheck> file_check_;
  std::vector<bench::RawFileEntry> file_entries_;
};

// One station's process: set up, then from the start signal checks for
// kRoundTime. Writes whether every check answered the access stored, its
// elapsed nanoseconds and each check's latency to `out`.
[[noreturn]] void station(const StationPlan& plan, int s, int go, int out) {
  std::vector<uint32_t> latencies;
  uint64_t elapsed = 0;
  bool right = true;
  try {
    StationChecks checks(plan, s);
    char byte;
    while (read(go, &byte, 1) > 0) {
    }
    using clock = std::chrono::steady_clock;
    const auto start = clock::now(), end = start + kRoundTime;
    int a = s;
    latencies.reserve(100000);
    for (auto now = start; now < end;) {
      right &= checks.check(a++ % kAreas) == kGranted;
      const auto after = clock::now();
      latencies.push_back(static_cast<uint32_t>(std::min<int64_t>((after - now).count(), UINT32_MAX)));
      now = after;
    }
    elapsed = static_cast<uint64_t>((clock::now() - start).count());
    right &= checks.right();
  } catch (const ui::Halted&) {
    // The library ended the host: what it met is in its box.
    std::fprintf(stderr, "warden_bench: station %d on %s was ended\n", s,
                 plan.connection.empty() ? "the data file" : "the server");
    right = false;
  }
  const uint64_t header[3] = {right ? 1u : 0u, elapsed, latencies.size()};
  bool written = write(out, header, sizeof header) == static_cast<ssize_t>(sizeof header);
  const char* p = reinterpret_cast<const char*>(latencies.data());
  for (size_t left = latencies.size() * sizeof(uint32_t); written && left > 0;) {
    const ssize_t n = write(out, p, left);
    written = n > 0;
    if (n > 0) p += n, left -= static_cast<size_t>(n);
  }
  _exit(written ? 0 : 1);
}

bool read_all(int fd, void* to, size_t size) {
  char* p = static_cast<char*>(to);
  while (size > 0) {
    const ssize_t n = read(fd, p, size);
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// What the rounds of one route gave: each station's checks and seconds,
// and every check's latency.
struct RouteRuns {
  std::vector<double> checks, seconds;
  std::vector<uint32_t> latencies;
  bool right = true;
  double seconds_per_check() const {  // of the whole installation: one over its throughput
    double throughput = 0;
    for (size_t s = 0; s < checks.size(); ++s)
      if (seconds[s] > 0) throughput += checks[s] / seconds[s];
    return throughput > 0 ? 1.0 / throughput : 0;
  }
};

// One round: every station started at once, its results added to `runs`.
void run_round(const StationPlan& plan, int stations, RouteRuns& runs) {
  int go[2];
  if (pipe(go) != 0) give_up("no pipe");
  std::vector<int> outs;
  std::vector<pid_t> children;
  for (int s = 1; s <= stations; ++s) {
    int out[2];
    if (pipe(out) != 0) give_up("no pipe");
    const pid_t pid = fork();
    if (pid < 0) give_up("no process");
    if (pid == 0) {
      close(go[1]);
      close(out[0]);
      station(plan, s, go[0], out[1]);
    }
    close(out[1]);
    outs.push_back(out[0]);
    children.push_back(pid);
  }
  close(go[0]);
  usleep(500000);  // every station set up and waiting
  close(go[1]);
  runs.checks.resize(static_cast<size_t>(stations));
  runs.seconds.resize(static_cast<size_t>(stations));
  for (size_t s = 0; s < outs.size(); ++s) {
    uint64_t header[3] = {0, 0, 0};
    if (!read_all(outs[s], header, sizeof header)) {
      runs.right = false;
      close(outs[s]);
      continue;
    }
    std::vector<uint32_t> mine(header[2]);
    runs.right &= header[0] == 1 && read_all(outs[s], mine.data(), mine.size() * sizeof(uint32_t));
    runs.checks[s] += static_cast<double>(mine.size());
    runs.seconds[s] += static_cast<double>(header[1]) / 1e9;
    runs.latencies.insert(runs.latencies.end(), mine.begin(), mine.end());
    close(outs[s]);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    runs.right &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
}

// Each station's checks per second over the rounds, min, median and max
// (a station starved of the lock shows in the min), and the latency of one
// check at the median and 99th percentile, as counters `prefix`_....
void report_stations(benchmark::State& state, const std::string& prefix, RouteRuns& runs) {
  std::vector<double> rates;
  for (size_t s = 0; s < runs.checks.size(); ++s)
    rates.push_back(runs.seconds[s] > 0 ? runs.checks[s] / runs.seconds[s] : 0);
  std::sort(rates.begin(), rates.end());
  std::sort(runs.latencies.begin(), runs.latencies.end());
  const auto at = [](const auto& sorted, size_t i) { return sorted.empty() ? 0.0 : static_cast<double>(sorted[i]); };
  state.counters[prefix + "station_min_per_s"] = at(rates, 0);
  state.counters[prefix + "station_median_per_s"] = at(rates, rates.size() / 2);
  state.counters[prefix + "station_max_per_s"] = rates.empty() ? 0.0 : rates.back();
  const size_t n = runs.latencies.size();
  state.counters[prefix + "p50_us"] = at(runs.latencies, n / 2) / 1e3;
  state.counters[prefix + "p99_us"] = n ? at(runs.latencies, std::min(n - 1, n * 99 / 100)) / 1e3 : 0.0;
}

enum Where { kServer = 0, kFileRollback = 1, kFileWal = 2 };

// Sixteen stations checking at once with "audit use" on: the library
// against the raw route, round by round in turns, on the server or on a
// data file in either journal mode. Subject and baseline: the time per
// check of the whole installation (one over its throughput).
void BM_StationsAtOnce(benchmark::State& state) {
  const auto where = static_cast<Where>(state.range(1));
  if (where == kServer && !bench::need_server(state)) return;
  const int stations = static_cast<int>(state.range(0));
  RouteRuns library, raw;
  for (auto _ : state) {
    bench::BenchFolder folder("warden-stations");
    StationPlan plan;
    plan.folder = folder.path();
    plan.wal = where == kFileWal;
    if (where == kServer) plan.connection = bench::fresh_database("bench_stations");
    plan.installation = build_installation(plan.folder, plan.connection, plan.wal, stations);
    StationPlan raw_plan = plan;
    raw_plan.raw = true;
    for (int round = 0; round < kRounds; ++round) {
      // Which goes first changes each round: neither always meets a file
      // the other has just grown.
      run_round(round % 2 ? raw_plan : plan, stations, round % 2 ? raw : library);
      run_round(round % 2 ? plan : raw_plan, stations, round % 2 ? library : raw);
    }
    state.SetIterationTime(library.seconds_per_check());
  }
  if (!library.right) state.SkipWithError("a station's check did not answer the access stored");
  if (!raw.right) state.SkipWithError("a raw station's check did not give the access stored");
  bench::report_ratio(state, library.seconds_per_check() * 1e9, raw.seconds_per_check() * 1e9);
  report_stations(state, "", library);
  report_stations(state, "raw_", raw);
  bench::set_label(state, where == kServer ? "postgresql" : where == kFileWal ? "wal" : "rollback");
}
BENCHMARK(BM_StationsAtOnce)
    ->ArgNames({"stations", "on"})
    ->Args({16, kServer})
    ->Args({16, kFileRollback})
    ->Args({16, kFileWal})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
