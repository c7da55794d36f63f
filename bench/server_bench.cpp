// Benchmarks of the PostgreSQL driver that have no SQLite twin in the
// same function, each against a baseline measured in the same run:
//   - the start-up of a login over 10,000 operators on the server (the
//     application's level records exist), against one raw libpq
//     SELECT count(*) of the operators;
//   - sixteen stations (processes, each with its own connection) checking
//     an Operator's rights in known areas with "audit use" on, all at once
//     for a fixed time: the time per check of the whole installation (one
//     over the throughput) on the server against the same on a data file
//     (rollback journal), with the median and 99th percentile latency of
//     one check on each in the label.
// The server comes from WARDEN_BENCH_PG (bench/compare.sh starts one);
// without it these benchmarks end with that reason.
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "access/access.h"
#include "bench_library.h"
#include "bench_server.h"
#include "bench_support.h"
#include "common/text.h"
#include "login/login.h"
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
              "SELECT count(*) FROM ward.ope o JOIN ward.access a ON a.application = $1::smallint AND "
              "a.\"operator\" = o.number AND a.hashnumber = 0 WHERE a.access <> 0",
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
constexpr auto kStationTime = std::chrono::seconds(3);

std::string area_name(int a) { return "AREA" + std::to_string(a); }

// An installation with the areas registered and every station's operator
// given initial access 5, all through the library; nothing stays open.
void build_installation(const std::string& folder, const std::string& connection, int stations) {
  bench::LibraryAt library(folder, false, connection);
  create_tables();
  const int32_t app = register_application("BENCH");
  open_or_create(access_table);
  for (int a = 1; a <= kAreas; ++a) {
    AreaMiss miss;
    if (find_or_register_area(app, area_name(a), miss) == 0) give_up("cannot register an area");
  }
  for (int s = 1; s <= stations; ++s) put_access(app, s, kInitialAccessHash, kGranted);
  if (!library.boxes().empty()) give_up("the installation showed a box");
}

struct StationsRun {
  double calls_per_second = 0;
  double median_us = 0, p99_us = 0;
  bool right = true;
};

// One station: its own library state and connection, its operator logged
// in, every area checked once; then, from the start signal, checks with
// "audit use" on for kStationTime. Writes its elapsed nanoseconds and each
// check's latency to `out`.
[[noreturn]] void station(const std::string& folder, const std::string& connection, int s, int go, int out) {
  std::vector<uint32_t> latencies;
  uint64_t elapsed = 0;
  bool right = true;
  try {
    bench::BenchFolder own("warden-station");
    bench::LibraryAt library(own.path(), false, connection, folder);
    const int32_t app = register_application("BENCH");
    open_or_create(access_table);
    bench::log_in(app, static_cast<int16_t>(s), kOperator, "op" + std::to_string(s));
    std::vector<std::string> areas;
    for (int a = 1; a <= kAreas; ++a) areas.push_back(area_name(a));
    for (const std::string& area : areas) right &= WD_ALLOWED(app, area.data(), static_cast<int32_t>(area.size()), 0) == kGranted;
    WD_SECURITY(app, 7);
    char byte;
    while (read(go, &byte, 1) > 0) {
    }
    using clock = std::chrono::steady_clock;
    const auto start = clock::now(), end = start + kStationTime;
    size_t a = static_cast<size_t>(s);
    latencies.reserve(100000);
    for (auto now = start; now < end;) {
      const std::string& area = areas[a++ % areas.size()];
      right &= WD_ALLOWED(app, area.data(), static_cast<int32_t>(area.size()), 0) == kGranted;
      const auto after = clock::now();
      latencies.push_back(static_cast<uint32_t>(std::min<int64_t>((after - now).count(), UINT32_MAX)));
      now = after;
    }
    elapsed = static_cast<uint64_t>((clock::now() - start).count());
    WD_SECURITY(app, 8);
    right &= library.boxes().empty();
  } catch (const ui::Halted&) {
    // The library ended the host: what it met is in its box.
    std::fprintf(stderr, "warden_bench: station %d on %s was ended\n", s,
                 connection.empty() ? "the data file" : "the server");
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

StationsRun run_stations(const std::string& folder, const std::string& connection, int stations) {
  build_installation(folder, connection, stations);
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
      station(folder, connection, s, go[0], out[1]);
    }
    close(out[1]);
    outs.push_back(out[0]);
    children.push_back(pid);
  }
  close(go[0]);
  usleep(500000);  // every station set up and waiting
  close(go[1]);
  StationsRun run;
  std::vector<uint32_t> all;
  for (int fd : outs) {
    uint64_t header[3] = {0, 0, 0};
    if (!read_all(fd, header, sizeof header)) {
      run.right = false;
      close(fd);
      continue;
    }
    std::vector<uint32_t> mine(header[2]);
    run.right &= header[0] == 1 && read_all(fd, mine.data(), mine.size() * sizeof(uint32_t));
    if (header[1] > 0) run.calls_per_second += static_cast<double>(mine.size()) * 1e9 / static_cast<double>(header[1]);
    all.insert(all.end(), mine.begin(), mine.end());
    close(fd);
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    run.right &= WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!all.empty()) {
    std::sort(all.begin(), all.end());
    run.median_us = all[all.size() / 2] / 1000.0;
    run.p99_us = all[std::min(all.size() - 1, all.size() * 99 / 100)] / 1000.0;
  }
  return run;
}

void BM_StationsAtOnce(benchmark::State& state) {
  if (!bench::need_server(state)) return;
  const int stations = static_cast<int>(state.range(0));
  StationsRun server, file;
  for (auto _ : state) {
    bench::BenchFolder on_server("warden-stations-pg"), on_file("warden-stations-file");
    server = run_stations(on_server.path(), bench::fresh_database("bench_stations"), stations);
    file = run_stations(on_file.path(), "", stations);
    state.SetIterationTime(server.calls_per_second > 0 ? 1.0 / server.calls_per_second : 0);
  }
  if (!server.right || !file.right) state.SkipWithError("a station's check did not answer the access stored");
  const double subject_ns = server.calls_per_second > 0 ? 1e9 / server.calls_per_second : 0;
  bench::report_ratio(state, subject_ns, file.calls_per_second > 0 ? 1e9 / file.calls_per_second : 0);
  state.counters["server_checks_per_s"] = server.calls_per_second;
  state.counters["file_checks_per_s"] = file.calls_per_second;
  state.counters["server_p50_us"] = server.median_us;
  state.counters["server_p99_us"] = server.p99_us;
  state.counters["file_p50_us"] = file.median_us;
  state.counters["file_p99_us"] = file.p99_us;
  char label[200];
  std::snprintf(label, sizeof label,
                "postgresql %.0f/s p50 %.0f us p99 %.0f us; sqlite %.0f/s p50 %.0f us p99 %.0f us",
                server.calls_per_second, server.median_us, server.p99_us, file.calls_per_second, file.median_us,
                file.p99_us);
  state.SetLabel(label);
}
BENCHMARK(BM_StationsAtOnce)->ArgName("stations")->Arg(16)->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
