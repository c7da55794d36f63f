// Login benchmarks over 1,000 to 1,000,000 operators, each with its
// baseline timed in the same function on the same file:
//   - the start-up of a login (run_login, WD_LOGINOPT's work, with option
//     1, which ends after the count because nobody has access yet) into an application whose
//     level records exist (levels:1) and into a new one, which gets them
//     (levels:0), against one raw SELECT count(*) of the operators;
//   - the search behind pressing OK in "User Login" (find_login, before the
//     one password verification) for the first operator in physical order,
//     the last one, and an eight-letter login nobody has (256 letter-case
//     forms), against one raw prepared lookup of the stored login through
//     the login key;
//   - one raw scan of every operator, what a search in physical order
//     cannot go below.
// Logins are six letters ("aaaaab" ...), so a search through the key tries
// 64 letter-case forms of a typical one. Operator numbers are 16 bits in
// the record, 1 to 32000 repeating: past 32,000 operators a number is
// shared and so is its level record, as a benchmark may allow.
// Each file is built once (a million operators take some seconds) and kept
// in the benchmarks' cache folder; start-ups into new applications add to
// it, so they run a fixed number of times after the others of their size.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench_library.h"
#include "bench_support.h"
#include "common/text.h"
#include "login/login.h"
#include "session/operator_lookup.h"
#include "store/passwords.h"
#include "store/scramble.h"
#include "store/security_tables.h"

namespace {

using namespace warden;

constexpr int kSizes[] = {1000, 10000, 100000, 1000000};

// The login of operator `i`: six lower-case letters, base 26.
std::string login_of(int i) {
  std::string login(6, 'a');
  for (int p = 5; p >= 0; --p, i /= 26) login[static_cast<size_t>(p)] = static_cast<char>('a' + i % 26);
  return login;
}

[[noreturn]] void give_up(const char* why) {
  std::fprintf(stderr, "warden_bench: %s\n", why);
  std::abort();
}

// A data folder with `operators` users, each with the same password
// verifiers (so rows are as wide as real ones), and the application
// "BENCH" whose start-up has run once: every user has his level record.
std::string login_fixture(int operators) {
  return bench::cached_fixture("login" + std::to_string(operators), [operators](const std::string& folder) {
    bench::LibraryAt library(folder, false);
    for (SecurityTable* t : {&operators_table, &access_table, &names_table, &log_table})
      if (store::create(*t->def, t->full_name) != 0) give_up("cannot create the tables");
    char verifiers[kPasswordWidth];
    make_password_verifiers("S3cret", verifiers);
    store::Table* table = nullptr;
    store::open(table, kOperatorsTable, operators_table.full_name);
    {
      store::Batch batch(table);
      OperatorRecord r;
      for (int i = 1; i <= operators; ++i) {
        store::clear(kOperatorsTable, &r);
        set_field(r.login, store_scramble(login_of(i)).substr(0, kLoginWidth));
        set_field(r.surname, "Surname" + std::to_string(i));
        set_field(r.firstname, "First");
        std::copy(verifiers, verifiers + kPasswordWidth, r.password);
        r.number = static_cast<int16_t>((i - 1) % 32000 + 1);
        if (store::add(table, &r) != 0) give_up("cannot add an operator");
      }
      if (batch.commit() != 0) give_up("cannot commit the operators");
    }
    store::close(table);
    if (run_login("BENCH", 1) != kNoUsersYet || !library.boxes().empty()) give_up("the first start-up failed");
  });
}

void report_file(benchmark::State& state, const std::string& folder) {
  state.counters["file_mib"] = bench::file_mib(folder + "/Ward.db");
}

void BM_LoginStartUp(benchmark::State& state) {
  const int operators = static_cast<int>(state.range(0));
  const bool levels = state.range(1) != 0;
  const std::string folder = login_fixture(operators);
  bench::SubjectClock clock;
  double subject = 0;
  {
    bench::LibraryAt library(folder, false);
    static int new_applications = 0;
    bool right = true;
    clock = bench::SubjectClock();
    for (auto _ : state) {
      const std::string name = levels ? "BENCH" : "NEWAPP" + std::to_string(++new_applications);
      right &= run_login(name, 1) == kNoUsersYet;
    }
    subject = clock.ns_per_iteration(state);
    if (!right || !library.boxes().empty()) state.SkipWithError("the start-up did not end after the count");
  }
  bench::RawFile file(folder + "/Ward.db");
  sqlite3_stmt* count = file.prepare("SELECT count(*) FROM ope");
  bool right = true;
  const double baseline = bench::baseline_ns(
      [&] {
        right &= sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == operators;
        sqlite3_reset(count);
      },
      bench::baseline_budget(clock.elapsed()));
  if (!right) state.SkipWithError("the raw count is wrong");
  bench::report_ratio(state, subject, baseline);
  report_file(state, folder);
}

enum Whom { kFirst = 0, kLast = 1, kNobody = 2 };

void BM_LoginFind(benchmark::State& state) {
  const int operators = static_cast<int>(state.range(0));
  const auto whom = static_cast<Whom>(state.range(1));
  const std::string folder = login_fixture(operators);
  const std::string typed = whom == kFirst ? login_of(1) : whom == kLast ? login_of(operators) : "abcdefgh";
  std::string stored;
  bench::SubjectClock clock;
  double subject = 0;
  {
    bench::LibraryAt library(folder, false);
    stored = store_scramble(typed).substr(0, kLoginWidth);
    take_use(operators_table);  // as the login window holds it
    OperatorRecord record;
    bool right = true;
    clock = bench::SubjectClock();
    for (auto _ : state) right &= find_login(typed, record) == (whom != kNobody);
    subject = clock.ns_per_iteration(state);
    if (whom != kNobody) right &= plain_login(record) == typed;
    release(operators_table);
    if (!right || !library.boxes().empty()) state.SkipWithError("find_login gave another answer");
  }
  bench::RawFile file(folder + "/Ward.db");
  sqlite3_stmt* lookup =
      file.prepare("SELECT recno, login, firstname, surname, password, number FROM ope WHERE login = ?1");
  sqlite3_bind_blob(lookup, 1, stored.data(), kLoginWidth, SQLITE_STATIC);
  bool right = true;
  const double baseline = bench::baseline_ns(
      [&] {
        const bool found = sqlite3_step(lookup) == SQLITE_ROW;
        if (found) benchmark::DoNotOptimize(sqlite3_column_blob(lookup, 4));
        right &= found == (whom != kNobody);
        sqlite3_reset(lookup);
      },
      bench::baseline_budget(clock.elapsed()));
  if (!right) state.SkipWithError("the raw lookup gave another answer");
  bench::report_ratio(state, subject, baseline);
  report_file(state, folder);
  state.SetLabel(whom == kFirst ? "first" : whom == kLast ? "last" : "nobody, 8 letters");
}

void BM_RawScanOfTheOperators(benchmark::State& state) {
  const int operators = static_cast<int>(state.range(0));
  const std::string folder = login_fixture(operators);
  bench::RawFile file(folder + "/Ward.db");
  sqlite3_stmt* scan = file.prepare("SELECT recno, login, firstname, surname, password, number FROM ope");
  for (auto _ : state) {
    int rows = 0;
    while (sqlite3_step(scan) == SQLITE_ROW) rows += sqlite3_column_bytes(scan, 1) > 0;
    sqlite3_reset(scan);
    if (rows != operators) state.SkipWithError("the scan missed operators");
  }
  report_file(state, folder);
}

// Per size, the read-only benchmarks first, then the start-ups that add
// applications, a fixed number of times (more would grow the file under
// the later ones); the big sizes run a few iterations of seconds each.
const bool registered = [] {
  for (int n : kSizes) {
    const int fixed = n >= 1000000 ? 2 : n >= 100000 ? 4 : 20;
    for (int whom : {kFirst, kLast, kNobody})
      benchmark::RegisterBenchmark("BM_LoginFind", BM_LoginFind)
          ->ArgNames({"operators", "user"})
          ->Args({n, whom})
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    if (n == 10000 || n == 1000000)
      benchmark::RegisterBenchmark("BM_RawScanOfTheOperators", BM_RawScanOfTheOperators)
          ->ArgName("operators")
          ->Arg(n)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    for (int levels : {1, 0}) {
      auto* b = benchmark::RegisterBenchmark("BM_LoginStartUp", BM_LoginStartUp)
                    ->ArgNames({"operators", "levels"})
                    ->Args({n, levels})
                    ->Unit(benchmark::kMillisecond)
                    ->UseRealTime();
      if (levels == 0 || n >= 100000) b->Iterations(fixed);
    }
  }
  return true;
}();

}  // namespace
