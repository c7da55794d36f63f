// Access-check benchmarks, each with its baseline interleaved with it in the
// same function on the same file, with the rollback journal (wal:0) and
// with WAL (wal:1):
//   - WD_ALLOWED for an Operator in an area the process knows already,
//     auditing off, against one raw prepared autocommit lookup of the same
//     Access row: the one read a check that asks the file must make, since
//     the area's number is remembered after its first check;
//   - WD_ALLOWED for a Supervisor, which reads no table, against the same;
//   - WD_ALLOWED with "audit use" on (each check commits a Log entry)
//     against one raw autocommit insert of such an entry into the Log table;
//   - one password verification, what a login costs beyond its search;
//   - on the PostgreSQL driver (BM_Server*): the Operator's check against
//     one raw prepared libpq lookup of the row, and the check with its
//     audit entry against one raw libpq INSERT of such an entry in
//     autocommit, both on the same server and database.
// Area names, scrambled keys and record texts are all made before the
// timed loops. Everything runs on real files in a temporary folder, through
// the headless backend so no window is shown.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "access/audit.h"
#include "bench_library.h"
#include "bench_server.h"
#include "bench_support.h"
#include "common/text.h"
#include "platform/platform.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/passwords.h"
#include "store/security_tables.h"
#include "warden/warden.h"

namespace {

using namespace warden;

constexpr int kAreas = 50;
constexpr int32_t kOperatorNumber = 1;
constexpr int32_t kGranted = 3;

// One installation with one Operator logged in to "BENCH", who has access
// 3 to AREA1 to AREA50, all of them registered and checked once (so their
// numbers are known, as in a host that has been running a while).
class Station {
 public:
  // On a data file, or with a `connection` on that server database.
  explicit Station(bool wal, const std::string& connection = "") : connection_(connection), library_(folder_.path(), wal, connection) {
    for (SecurityTable* t : {&operators_table, &access_table, &names_table, &log_table})
      store::create(*t->def, t->full_name);
    app = register_application("BENCH");
    open_or_create(access_table);
    bench::log_in(app, kOperatorNumber, kOperator, "olly");
    for (int a = 1; a <= kAreas; ++a) {
      areas.push_back("AREA" + std::to_string(a));
      AreaMiss miss;
      const int32_t number = find_or_register_area(app, areas.back(), miss);
      put_access(app, kOperatorNumber, number, kGranted);
      hashes.push_back(number);
    }
    for (const std::string& area : areas) WD_ALLOWED(app, area.data(), static_cast<int32_t>(area.size()), 0);
  }
  std::string db() const { return library_.db(); }
  std::string connection() const { return connection_; }
  bool quiet() const { return library_.boxes().empty(); }

  int32_t app = 0;
  std::vector<std::string> areas;
  std::vector<int32_t> hashes;

 private:
  bench::BenchFolder folder_{"warden-access-bench"};
  std::string connection_;
  bench::LibraryAt library_;
};

const char* journal(const benchmark::State& state) { return state.range(0) ? "wal" : "rollback"; }

// One raw lookup of the Access row of (application, operator, area), the
// whole row as the store reads it, in autocommit.
class RawAccessLookup {
 public:
  RawAccessLookup(const Station& station)
      : station_(station),
        file_(station.db()),
        stmt_(file_.prepare("SELECT recno, application, operator, hashnumber, access FROM access "
                            "WHERE application = ?1 AND operator = ?2 AND hashnumber = ?3")) {}
  // The access value of the next area in turn; -1 when the row is missing.
  int64_t next() {
    sqlite3_bind_int(stmt_, 1, station_.app);
    sqlite3_bind_int(stmt_, 2, kOperatorNumber);
    sqlite3_bind_int(stmt_, 3, station_.hashes[static_cast<size_t>(turn_++ % kAreas)]);
    int64_t value = -1;
    if (sqlite3_step(stmt_) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_int64(stmt_, 0));
      benchmark::DoNotOptimize(sqlite3_column_int(stmt_, 1) + sqlite3_column_int(stmt_, 2) +
                               sqlite3_column_int(stmt_, 3));
      value = sqlite3_column_int64(stmt_, 4);
    }
    sqlite3_reset(stmt_);
    return value;
  }

 private:
  const Station& station_;
  bench::RawFile file_;
  sqlite3_stmt* stmt_;
  int turn_ = 0;
};

// The check of each area in turn against the raw lookup of its row,
// interleaved; both must find the access stored.
void measure_check(benchmark::State& state, const Station& station, int32_t expected) {
  RawAccessLookup raw(station);
  bool checked = true, looked_up = true;
  size_t a = 0;
  bench::measure_interleaved(
      state,
      [&] {
        const std::string& area = station.areas[a++ % kAreas];
        checked &= WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0) == expected;
      },
      [&] { looked_up &= raw.next() == kGranted; });
  if (!checked || !station.quiet()) state.SkipWithError("WD_ALLOWED did not answer the access stored");
  if (!looked_up) state.SkipWithError("the raw lookup did not find the access row");
  state.SetLabel(journal(state));
}

void BM_AllowedOperator(benchmark::State& state) {
  Station station(state.range(0) != 0);
  measure_check(state, station, kGranted);
}
BENCHMARK(BM_AllowedOperator)->ArgName("wal")->Arg(0)->Arg(1)->UseRealTime();

// A Supervisor's check reads no table: it is set against the same lookup.
void BM_AllowedSupervisor(benchmark::State& state) {
  Station station(state.range(0) != 0);
  bench::log_in(station.app, kOperatorNumber, kSupervisor, "sue");
  measure_check(state, station, kEveryRight);
}
BENCHMARK(BM_AllowedSupervisor)->ArgName("wal")->Arg(0)->Arg(1)->UseRealTime();

// The Log rows so far, read through a connection of its own.
int64_t log_rows(const Station& station) {
  bench::RawFile file(station.db());
  return file.scalar("SELECT count(*) FROM log");
}

// One check with "audit use" on: the lookup and one committed Log entry.
// The baseline inserts an entry of the same size, bound once, each insert
// its own commit, on a connection of its own.
void BM_AllowedAuditUse(benchmark::State& state) {
  Station station(state.range(0) != 0);
  bench::RawFile file(station.db());
  sqlite3_stmt* insert = file.prepare(
      "INSERT INTO log (operatorcode, application, windownumber, action, date, time, machinename, "
      "description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  const std::string login = "olly    ", machine = std::string(machine_name()) + "        ";
  const std::string description = "AREA1" + std::string(kDescriptionWidth - 5, ' ');
  sqlite3_bind_blob(insert, 1, login.data(), kLoginWidth, SQLITE_STATIC);
  sqlite3_bind_int(insert, 2, station.app);
  sqlite3_bind_int(insert, 3, station.hashes[0]);
  sqlite3_bind_int(insert, 4, kActionUsed);
  sqlite3_bind_int(insert, 5, platform::today());
  sqlite3_bind_int(insert, 6, platform::clock());
  sqlite3_bind_blob(insert, 7, machine.data(), kMachineNameWidth, SQLITE_STATIC);
  sqlite3_bind_blob(insert, 8, description.data(), kDescriptionWidth, SQLITE_STATIC);

  WD_SECURITY(station.app, 7);
  const int64_t before = log_rows(station);
  bool checked = true, inserted = true;
  size_t a = 0;
  const int64_t inserts = bench::measure_interleaved(
      state,
      [&] {
        const std::string& area = station.areas[a++ % kAreas];
        checked &= WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0) == kGranted;
      },
      [&] {
        inserted &= sqlite3_step(insert) == SQLITE_DONE;
        sqlite3_reset(insert);
      });
  WD_SECURITY(station.app, 8);
  if (!checked || !station.quiet() ||
      log_rows(station) - before != static_cast<int64_t>(state.iterations()) + inserts)
    state.SkipWithError("the checks did not each answer and log one entry");
  if (!inserted) state.SkipWithError("the raw insert failed");
  state.SetLabel(journal(state));
}
BENCHMARK(BM_AllowedAuditUse)->ArgName("wal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The same check on the server, against one raw prepared lookup of the
// Access row through libpq on a connection of its own, in autocommit.
void BM_ServerAllowedOperator(benchmark::State& state) {
  if (!bench::need_server(state)) return;
  Station station(false, bench::fresh_database("bench_allowed"));
  bench::RawServer raw(station.connection());
  raw.prepare("lookup",
              "SELECT recno, application, \"operator\", hashnumber, access FROM ward.access "
              "WHERE application = $1::smallint AND \"operator\" = $2::smallint AND hashnumber = $3::smallint",
              3);
  const bench::Int2 app(static_cast<int16_t>(station.app)), op(static_cast<int16_t>(kOperatorNumber));
  std::vector<bench::Int2> hashes;
  for (int32_t h : station.hashes) hashes.emplace_back(static_cast<int16_t>(h));
  const int lengths[] = {2, 2, 2};
  bool checked = true, looked_up = true;
  size_t a = 0, b = 0;
  bench::measure_interleaved(
      state,
      [&] {
        const std::string& area = station.areas[a++ % kAreas];
        checked &= WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0) == kGranted;
      },
      [&] {
        const char* values[] = {app.bytes, op.bytes, hashes[b++ % kAreas].bytes};
        looked_up &= raw.run("lookup", 3, values, lengths) == 1;
      });
  if (!checked || !station.quiet()) state.SkipWithError("WD_ALLOWED did not answer the access stored");
  if (!looked_up) state.SkipWithError("the raw lookup did not find the access row");
  state.SetLabel("postgresql");
}
BENCHMARK(BM_ServerAllowedOperator)->UseRealTime();

// A check with "audit use" on the server (the lookup and one committed Log
// entry) against one raw libpq INSERT of an entry of the same size, each
// its own commit (autocommit), on a connection of its own.
void BM_ServerAllowedAuditUse(benchmark::State& state) {
  if (!bench::need_server(state)) return;
  Station station(false, bench::fresh_database("bench_audit"));
  bench::RawServer raw(station.connection());
  raw.prepare("entry",
              "INSERT INTO ward.log (operatorcode, application, windownumber, action, date, time, machinename, "
              "description) VALUES ($1::bytea, $2::smallint, $3::smallint, $4::smallint, $5::integer, "
              "$6::integer, $7::bytea, $8::bytea)",
              8);
  const std::string login = "olly    ", machine = (std::string(machine_name()) + std::string(kMachineNameWidth, ' ')).substr(0, kMachineNameWidth);
  const std::string description = "AREA1" + std::string(kDescriptionWidth - 5, ' ');
  const bench::Int2 app(static_cast<int16_t>(station.app)), window(static_cast<int16_t>(station.hashes[0])),
      action(kActionUsed);
  const bench::Int4 date(platform::today()), time(platform::clock());
  const char* values[] = {login.data(), app.bytes, window.bytes, action.bytes, date.bytes, time.bytes,
                          machine.data(), description.data()};
  const int lengths[] = {kLoginWidth, 2, 2, 2, 4, 4, kMachineNameWidth, kDescriptionWidth};

  WD_SECURITY(station.app, 7);
  const int64_t before = raw.scalar("SELECT count(*) FROM ward.log");
  bool checked = true, inserted = true;
  size_t a = 0;
  const int64_t inserts = bench::measure_interleaved(
      state,
      [&] {
        const std::string& area = station.areas[a++ % kAreas];
        checked &= WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0) == kGranted;
      },
      [&] { inserted &= raw.run("entry", 8, values, lengths) == 1; });
  WD_SECURITY(station.app, 8);
  if (!checked || !station.quiet() ||
      raw.scalar("SELECT count(*) FROM ward.log") - before != static_cast<int64_t>(state.iterations()) + inserts)
    state.SkipWithError("the checks did not each answer and log one entry");
  if (!inserted) state.SkipWithError("the raw insert failed");
  state.SetLabel("postgresql");
}
BENCHMARK(BM_ServerAllowedAuditUse)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_PasswordVerification(benchmark::State& state) {
  char field[kPasswordWidth];
  make_password_verifiers("S3cret", field);
  for (auto _ : state) benchmark::DoNotOptimize(verify_password("S3cret", field, false));
}
BENCHMARK(BM_PasswordVerification)->Unit(benchmark::kMillisecond);

}  // namespace
