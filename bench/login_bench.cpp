// Login benchmarks over 1,000 to 1,000,000 operators, each with its
// baseline alternating with it in the same function on the same file:
//   - the start-up of a login (WD_LOGINOPT with option 1, which ends after
//     the count because nobody has access yet) into an application whose
//     level records exist (levels:1), against the same count as one raw
//     query; and into a new one, which gets them (levels:0), against one
//     raw transaction that adds the missing level records and counts;
//   - pressing OK in "User Login" (WD_LOGINOPT, from the OK to its answer:
//     the call's return, or the "Invalid Login" box for a login nobody
//     has) for the first operator in physical order, the last one, and an
//     eight-letter login nobody has (256 letter-case forms); the password
//     verification, timed alone in the same iterations, is subtracted from
//     it, and the rest is set against one raw prepared lookup of the stored
//     login through the login key with the user's level record;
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
#include <sodium.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "access/access.h"
#include "bench_library.h"
#include "bench_support.h"
#include "common/text.h"
#include "login/login.h"
#include "raw_checks.h"
#include "session/registration.h"
#include "store/passwords.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/headless/headless_backend.h"
#include "warden/warden.h"

namespace {

using namespace warden;

constexpr int kSizes[] = {1000, 10000, 100000, 1000000};
constexpr const char* kPassword = "S3cret";
// The application whose first and last operators are Operators, for the
// OK press (in "BENCH" nobody has access, so its login ends at the count).
constexpr const char* kFindApplication = "FIND";
constexpr int kRawLookupsPerPress = 20;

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

// Verifiers of `password` in the stored form (the password as typed, then
// upper-cased, each half blank padded, the field's last byte marking this
// build's rule) but made with libsodium's least limits, so checking one
// costs microseconds: a press by such a user is timed to the microsecond
// with the verification subtracted, where an interactive verification
// (tens of milliseconds, varying by milliseconds on a busy machine) would
// bury what the press costs beyond it.
void quick_verifiers(const std::string& password, char (&field)[kPasswordWidth]) {
  std::fill(field, field + kPasswordWidth, ' ');
  const size_t half = kPasswordWidth / 2;
  if (sodium_init() < 0) give_up("no libsodium");
  const std::string forms[] = {password, upper(password)};
  for (size_t f = 0; f < 2; ++f) {
    char verifier[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(verifier, forms[f].data(), forms[f].size(), crypto_pwhash_OPSLIMIT_MIN,
                          crypto_pwhash_MEMLIMIT_MIN) != 0)
      give_up("cannot make a verifier");
    std::copy(verifier, verifier + std::strlen(verifier), field + f * half);
  }
  field[kPasswordWidth - 1] = '#';
}

// A data folder with `operators` users, each with the same password
// verifiers (so rows are as wide as real ones; the first and the last
// user's are quick ones, see quick_verifiers), the application "BENCH"
// whose start-up has run once (every user has his level record), and the
// application "FIND" where the first and last users are Operators and
// every other user has his level record at No Access.
std::string login_fixture(int operators) {
  return bench::cached_fixture("login" + std::to_string(operators), [operators](const std::string& folder) {
    bench::LibraryAt library(folder, false);
    for (SecurityTable* t : {&operators_table, &access_table, &names_table, &log_table})
      if (store::create(*t->def, t->full_name) != 0) give_up("cannot create the tables");
    char verifiers[kPasswordWidth], quick[kPasswordWidth];
    make_password_verifiers(kPassword, verifiers);
    quick_verifiers(kPassword, quick);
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
        const char* password = i == 1 || i == operators ? quick : verifiers;
        std::copy(password, password + kPasswordWidth, r.password);
        r.number = static_cast<int16_t>((i - 1) % 32000 + 1);
        if (store::add(table, &r) != 0) give_up("cannot add an operator");
      }
      if (batch.commit() != 0) give_up("cannot commit the operators");
    }
    store::close(table);
    if (run_login("BENCH", 1) != kNoUsersYet || !library.boxes().empty()) give_up("the first start-up failed");
    const int32_t find = register_application(kFindApplication);
    for (int i : {1, operators})
      if (!put_access(find, (i - 1) % 32000 + 1, kLevelHash, kOperator)) give_up("cannot give a level");
    // Nobody at the window: it closes after the count made the levels.
    if (run_login(kFindApplication, 0) != 0 || !library.boxes().empty()) give_up("the first FIND start-up failed");
  });
}

void report_file(benchmark::State& state, const std::string& folder) {
  state.counters["file_mib"] = bench::file_mib(folder + "/Ward.db");
}

void BM_LoginStartUp(benchmark::State& state) {
  const int operators = static_cast<int>(state.range(0));
  const bool levels = state.range(1) != 0;
  const std::string folder = login_fixture(operators);
  bench::RawFile file(folder + "/Ward.db");
  sqlite3_stmt* count = file.prepare(bench::kRawStartUpCount);
  sqlite3_stmt* add = file.prepare(bench::kRawAddLevels);
  sqlite3_stmt* name_row = file.prepare("INSERT INTO sna (appnumber, name, hashnumber) VALUES (?1, ?2, 0)");
  int32_t bench_application = 0;
  // Raw applications are numbered from the top down, clear of the library's.
  static int raw_applications = 0;
  const auto raw_start_up = [&] {
    const int application = levels ? 0 : 32000 - raw_applications++;
    if (!levels) {
      // The new application's name first, as registration stores it.
      const std::string stored = store_scramble("RAWAPP" + std::to_string(application)) + std::string(kNameWidth, ' ');
      sqlite3_bind_int(name_row, 1, application);
      sqlite3_bind_blob(name_row, 2, stored.data(), kNameWidth, SQLITE_TRANSIENT);
      const bool named = sqlite3_step(name_row) == SQLITE_DONE;
      sqlite3_reset(name_row);
      sqlite3_exec(file.db(), "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
      sqlite3_bind_int(add, 1, application);
      const bool added = sqlite3_step(add) == SQLITE_DONE;
      sqlite3_reset(add);
      if (!named || !added) {
        sqlite3_exec(file.db(), "ROLLBACK", nullptr, nullptr, nullptr);
        return false;
      }
    } else if (bench_application == 0) {
      bench_application = WD_APPLICATIONNUMBER("BENCH", -1);
    }
    sqlite3_bind_int(count, 1, levels ? bench_application : application);
    const bool right = sqlite3_step(count) == SQLITE_ROW && sqlite3_column_int(count, 0) == 0;
    sqlite3_reset(count);
    return (levels || sqlite3_exec(file.db(), "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK) && right;
  };
  bench::LibraryAt library(folder, false);
  static int new_applications = 0;
  bool right = true, raw_right = true;
  bench::measure_alternating(
      state,
      [&] {
        const std::string name = levels ? "BENCH" : "NEWAPP" + std::to_string(++new_applications);
        right &= WD_LOGINOPT(name.data(), static_cast<int32_t>(name.size()), 1) == kNoUsersYet;
      },
      [&] { raw_right &= raw_start_up(); });
  if (!right || !library.boxes().empty()) state.SkipWithError("the start-up did not end after the count");
  if (!raw_right) state.SkipWithError("the raw count is wrong");
  report_file(state, folder);
}

enum Whom { kFirst = 0, kLast = 1, kNobody = 2 };

// The person at "User Login": types the login and the password, each entry
// accepted, then presses OK, noting when; after the answer (an "Invalid
// Login" box, noted too) he cancels.
class OkPresser final : public ui::headless::Driver {
 public:
  explicit OkPresser(std::string login) : login_(std::move(login)) {}
  void start() { step_ = 0, pressed_ = {}, answered_ = {}; }
  ui::Event next(ui::Window& window) override {
    const int entry = window.find(step_ == 0 ? "Login" : "Password");
    switch (step_++) {
      case 0:
      case 1:
        window.set_text(entry, step_ == 1 ? login_ : kPassword);
        return {ui::EventKind::Accepted, entry};
      case 2:
        pressed_ = std::chrono::steady_clock::now();
        return {ui::EventKind::Accepted, window.find("OK")};
      default:
        return {ui::EventKind::Accepted, window.find("Cancel")};
    }
  }
  int32_t answer(const ui::MessageBox& box) override {
    answered_ = std::chrono::steady_clock::now();
    return box.default_button ? box.default_button : ui::kButtonOk;
  }
  std::chrono::steady_clock::time_point pressed() const { return pressed_; }
  std::chrono::steady_clock::time_point answered() const { return answered_; }

 private:
  std::string login_;
  int step_ = 0;
  std::chrono::steady_clock::time_point pressed_{}, answered_{};
};

void BM_LoginOkPress(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  const int operators = static_cast<int>(state.range(0));
  const auto whom = static_cast<Whom>(state.range(1));
  const std::string folder = login_fixture(operators);
  const std::string typed = whom == kFirst ? login_of(1) : whom == kLast ? login_of(operators) : "abcdefgh";
  const std::string stored = store_scramble(typed).substr(0, kLoginWidth);
  // What the press verifies against: the user's quick verifiers, or for a
  // login nobody has, the interactive one spent in its place.
  char verifiers[kPasswordWidth], interactive[kPasswordWidth];
  make_password_verifiers(kPassword, interactive);
  quick_verifiers(kPassword, verifiers);

  bench::RawFile file(folder + "/Ward.db");
  sqlite3_stmt* lookup = file.prepare(
      "SELECT o.recno, o.login, o.firstname, o.surname, o.password, o.number, a.access FROM ope o "
      "LEFT JOIN access a ON a.application = ?2 AND a.operator = o.number AND a.hashnumber = 0 "
      "WHERE o.login = ?1");
  bench::LibraryAt library(folder, false);
  OkPresser person(typed);
  library.set_driver(&person);
  int32_t find = 0;  // known once a login of this process registered it
  sqlite3_bind_blob(lookup, 1, stored.data(), kLoginWidth, SQLITE_STATIC);
  bool right = true, raw_right = true, verified = true;
  std::vector<double> beyond;  // per press: OK to answer less the verification, ns
  double ok_ns = 0, verification_ns = 0, raw_ns = 0;
  int64_t raw_calls = 0;
  const auto raw_lookup = [&] {
    sqlite3_bind_int(lookup, 2, find);
    const bool found = sqlite3_step(lookup) == SQLITE_ROW;
    if (found) benchmark::DoNotOptimize(sqlite3_column_blob(lookup, 4));
    raw_right &= found == (whom != kNobody) && (!found || sqlite3_column_int(lookup, 6) == kOperator);
    sqlite3_reset(lookup);
  };
  // The verification alone, as the press makes it; timed just before and
  // just after each press, whose own is taken as their mean, so a change
  // in the machine's load shows in both.
  const auto verification = [&] {
    const auto start = clock::now();
    if (whom == kNobody)
      spend_password_verification(kPassword);
    else
      verified &= verify_password(kPassword, verifiers, false);
    return static_cast<double>((clock::now() - start).count());
  };
  // What a real user's press adds to the figure: one interactive verification.
  double interactive_ns = 0;
  for (auto _ : state) {
    const double before = verification();
    person.start();
    const int32_t answer = WD_LOGINOPT(kFindApplication, -1, 0);
    const auto returned = clock::now();
    const double after = verification();
    right &= (answer != 0) == (whom != kNobody);
    if (find == 0) find = WD_APPLICATIONNUMBER(kFindApplication, -1);
    const double ok = static_cast<double>(((whom == kNobody ? person.answered() : returned) - person.pressed()).count());
    state.SetIterationTime(ok / 1e9);
    // The raw lookup, its pages brought back first (the press's search
    // finds them warm from the start-up's count; a verification evicts them).
    raw_lookup();
    const auto start = clock::now();
    for (int i = 0; i < kRawLookupsPerPress; ++i) raw_lookup();
    raw_ns += static_cast<double>((clock::now() - start).count());
    raw_calls += kRawLookupsPerPress;
    const auto start_interactive = clock::now();
    verified &= verify_password(kPassword, interactive, false);
    interactive_ns += static_cast<double>((clock::now() - start_interactive).count());
    ok_ns += ok;
    verification_ns += (before + after) / 2;
    beyond.push_back(ok - (before + after) / 2);
  }
  if (find == 0 || !right || !verified ||
      library.boxes().size() != static_cast<size_t>(whom == kNobody ? state.iterations() : 0))
    state.SkipWithError("the OK press gave another answer");
  if (!raw_right) state.SkipWithError("the raw lookup gave another answer");
  const double n = static_cast<double>(std::max<size_t>(beyond.size(), 1));
  const double mean = (ok_ns - verification_ns) / n;
  double spread = 0;
  for (double d : beyond) spread += (d - mean) * (d - mean);
  // The subject: the press beyond its verification, with its standard
  // error (for a login nobody has, an interactive verification's spread
  // is in it).
  state.counters["subject_us"] = mean / 1e3;
  state.counters["subject_se_us"] = beyond.size() > 1 ? std::sqrt(spread / (n - 1) / n) / 1e3 : 0.0;
  state.counters["ok_to_answer_us"] = ok_ns / n / 1e3;
  state.counters["verification_us"] = verification_ns / n / 1e3;
  state.counters["interactive_verification_us"] = interactive_ns / n / 1e3;
  bench::report_ratio(state, mean, raw_ns / static_cast<double>(std::max<int64_t>(raw_calls, 1)));
  report_file(state, folder);
  bench::set_label(state, whom == kFirst ? "first" : whom == kLast ? "last" : "nobody, 8 letters");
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
    for (int whom : {kFirst, kLast, kNobody}) {
      auto* b = benchmark::RegisterBenchmark("BM_LoginOkPress", BM_LoginOkPress)
                    ->ArgNames({"operators", "user"})
                    ->Args({n, whom})
                    ->Unit(benchmark::kMicrosecond)
                    ->UseManualTime();
      // A fixed number: each press costs a verification (tens of ms) and
      // follows a start-up, which counts every operator.
      b->Iterations(n >= 1000000 ? 8 : n >= 100000 ? 16 : 30);
    }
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
