// Access-check benchmarks, each with its baseline and limit interleaved
// with it in the same function on the same file, with the rollback journal
// (wal:0) and with WAL (wal:1):
//   - WD_ALLOWED for an Operator in an area the process knows already,
//     auditing off, against one raw prepared statement that reads what the
//     answer rests on (his Operators record, his level record and the
//     area's Access row) in autocommit; limit: one pread of the file's
//     header, what a check answered from what the process knows reads;
//   - WD_ALLOWED for a Supervisor, whose answer rests on his record and
//     level only, against one raw statement reading those two;
//     the same limit;
//   - WD_ALLOWED with "audit use" on (each check commits a Log entry)
//     against the raw statement of the Operator's check followed by one raw
//     autocommit insert of such an entry into the Log table;
//   - one password verification, what a login costs beyond its search,
//     against libsodium's own check of the same verifier;
//   - on the PostgreSQL driver (BM_Server*): the Operator's check against
//     one raw prepared libpq statement reading the same three rows, and the
//     check with its audit entry against one raw libpq statement that reads
//     them and inserts the entry, in autocommit; limit: one round trip.
// Area names, scrambled keys and record texts are all made before the
// timed loops. Everything runs on real files in a temporary folder, through
// the headless backend so no window is shown.
#include <benchmark/benchmark.h>
#include <sodium.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "access/access.h"
#include "access/audit.h"
#include "bench_library.h"
#include "bench_server.h"
#include "bench_support.h"
#include "common/text.h"
#include "raw_checks.h"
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

// The raw check of the station's operator, each area in turn.
class RawCheck {
 public:
  RawCheck(const Station& station, const char* sql)
      : station_(station), check_(station.db(), sql, station.app, kOperatorNumber) {}
  int32_t next() { return check_.answer(station_.hashes[static_cast<size_t>(turn_++ % kAreas)]); }
  bench::RawFile& file() { return check_.file(); }

 private:
  const Station& station_;
  bench::RawFileCheck check_;
  int turn_ = 0;
};

bench::Limit header_read(bench::HeaderRead& header, bool& read) {
  return {"one pread of the file's header", [&] { read &= header.read(); }};
}

// The check of each area in turn against the raw check of the same, and
// the header read, interleaved; both must give the access stored.
void measure_check(benchmark::State& state, const Station& station, const char* raw_sql, int32_t expected) {
  RawCheck raw(station, raw_sql);
  bench::HeaderRead header(station.db());
  bool checked = true, raw_right = true, read = true;
  size_t a = 0;
  const bench::Limit limit = header_read(header, read);
  bench::measure_interleaved(
      state,
      [&] {
        const std::string& area = station.areas[a++ % kAreas];
        checked &= WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0) == expected;
      },
      [&] { raw_right &= raw.next() == expected; }, limit);
  if (!checked || !station.quiet()) state.SkipWithError("WD_ALLOWED did not answer the access stored");
  if (!raw_right) state.SkipWithError("the raw check did not give the access stored");
  if (!read) state.SkipWithError("the header read failed");
  bench::set_label(state, journal(state), limit);
}

void BM_AllowedOperator(benchmark::State& state) {
  Station station(state.range(0) != 0);
  measure_check(state, station, bench::kRawOperatorCheck, kGranted);
}
BENCHMARK(BM_AllowedOperator)->ArgName("wal")->Arg(0)->Arg(1)->UseRealTime();

// A Supervisor's answer rests on his level alone: the raw check reads his
// record and level record, not the area's row.
void BM_AllowedSupervisor(benchmark::State& state) {
  Station station(state.range(0) != 0);
  bench::log_in(station.app, kOperatorNumber, kSupervisor, "sue");
  measure_check(state, station, bench::kRawSupervisorCheck, kEveryRight);
}
BENCHMARK(BM_AllowedSupervisor)->ArgName("wal")->Arg(0)->Arg(1)->UseRealTime();

// The Log rows so far, read through a connection of its own.
int64_t log_rows(const Station& station) {
  bench::RawFile file(station.db());
  return file.scalar("SELECT count(*) FROM log");
}

// One check with "audit use" on: the check and one committed Log entry.
// The baseline runs the raw check, then inserts an entry of the same size,
// bound once, each insert its own commit, on a connection of its own.
void BM_AllowedAuditUse(benchmark::State& state) {
  Station station(state.range(0) != 0);
  RawCheck raw(station, bench::kRawOperatorCheck);
  bench::RawFileEntry entry(raw.file(), "olly", station.app, station.hashes[0], station.areas[0]);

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
        inserted &= raw.next() == kGranted && entry.insert();
      });
  WD_SECURITY(station.app, 8);
  if (!checked || !station.quiet() ||
      log_rows(station) - before != static_cast<int64_t>(state.iterations()) + inserts)
    state.SkipWithError("the checks did not each answer and log one entry");
  if (!inserted) state.SkipWithError("the raw check or insert failed");
  bench::set_label(state, journal(state));
}
BENCHMARK(BM_AllowedAuditUse)->ArgName("wal")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

bench::Limit round_trip(bench::RawServer& raw, bool& done) {
  return {"one round trip to the server", [&] { done &= raw.round_trip(); }};
}

// The same check on the server, against the raw check through libpq on a
// connection of its own, in autocommit, and one round trip.
void BM_ServerAllowedOperator(benchmark::State& state) {
  if (!bench::need_server(state)) return;
  Station station(false, bench::fresh_database("bench_allowed"));
  bench::RawServer raw(station.connection());
  raw.prepare("check", bench::kRawServerCheck, 3);
  const bench::Int2 app(static_cast<int16_t>(station.app)), op(static_cast<int16_t>(kOperatorNumber));
  std::vector<bench::Int2> hashes;
  for (int32_t h : station.hashes) hashes.emplace_back(static_cast<int16_t>(h));
  const int lengths[] = {2, 2, 2};
  bool checked = true, raw_right = true, done = true;
  size_t a = 0, b = 0;
  const bench::Limit limit = round_trip(raw, done);
  bench::measure_interleaved(
      state,
      [&] {
        const std::string& area = station.areas[a++ % kAreas];
        checked &= WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0) == kGranted;
      },
      [&] {
        const char* values[] = {app.bytes, op.bytes, hashes[b++ % kAreas].bytes};
        raw_right &= bench::server_check_answer(raw, "check", 3, values, lengths) == kGranted;
      },
      limit);
  if (!checked || !station.quiet()) state.SkipWithError("WD_ALLOWED did not answer the access stored");
  if (!raw_right) state.SkipWithError("the raw check did not give the access stored");
  if (!done) state.SkipWithError("the round trip failed");
  bench::set_label(state, "postgresql", limit);
}
BENCHMARK(BM_ServerAllowedOperator)->UseRealTime();

// A check with "audit use" on the server (the check and one committed Log
// entry) against one raw libpq statement that reads the check's rows and
// inserts an entry of the same size, its own commit (autocommit), on a
// connection of its own; and one round trip.
void BM_ServerAllowedAuditUse(benchmark::State& state) {
  if (!bench::need_server(state)) return;
  Station station(false, bench::fresh_database("bench_audit"));
  bench::RawServer raw(station.connection());
  raw.prepare("entry", bench::kRawServerCheckAndEntry, 9);
  const bench::ServerCheckAndEntry entry("olly", station.app, kOperatorNumber, station.hashes[0], station.areas[0]);

  WD_SECURITY(station.app, 7);
  const int64_t before = raw.scalar("SELECT count(*) FROM ward.log");
  bool checked = true, inserted = true, done = true;
  size_t a = 0;
  const bench::Limit limit = round_trip(raw, done);
  const int64_t inserts = bench::measure_interleaved(
      state,
      [&] {
        const std::string& area = station.areas[a++ % kAreas];
        checked &= WD_ALLOWED(station.app, area.data(), static_cast<int32_t>(area.size()), 0) == kGranted;
      },
      [&] { inserted &= entry.run(raw, "entry") == kGranted; }, limit);
  WD_SECURITY(station.app, 8);
  if (!checked || !station.quiet() ||
      raw.scalar("SELECT count(*) FROM ward.log") - before != static_cast<int64_t>(state.iterations()) + inserts)
    state.SkipWithError("the checks did not each answer and log one entry");
  if (!inserted) state.SkipWithError("the raw check and insert failed");
  if (!done) state.SkipWithError("the round trip failed");
  bench::set_label(state, "postgresql", limit);
}
BENCHMARK(BM_ServerAllowedAuditUse)->Unit(benchmark::kMicrosecond)->UseRealTime();

// One verification against libsodium's own check of the same verifier
// (the field's first half, its blank padding cut), taken in turns.
void BM_PasswordVerification(benchmark::State& state) {
  char field[kPasswordWidth];
  make_password_verifiers("S3cret", field);
  std::string verifier(field, kPasswordWidth / 2);
  verifier.erase(verifier.find_last_not_of(' ') + 1);
  bool verified = true, raw_verified = true;
  bench::measure_interleaved(
      state, [&] { verified &= verify_password("S3cret", field, false); },
      [&] { raw_verified &= crypto_pwhash_str_verify(verifier.c_str(), "S3cret", 6) == 0; });
  if (!verified || !raw_verified) state.SkipWithError("a verification failed");
  bench::set_label(state, "against crypto_pwhash_str_verify");
}
BENCHMARK(BM_PasswordVerification)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
