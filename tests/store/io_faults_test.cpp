// Real I/O faults under the library's writes: a full disk, a failing disk,
// a failing sync and a write lock that cannot be had, met by SQLite itself
// through the fault VFS (support/faulty_vfs.h), at every write, sync or
// lock an operation makes in turn; and a station killed at every write in
// turn. For each: the library's own message, nothing half-written, the
// host going on, and a file SQLite finds sound.
//
// Each case sweeps N from 1 until the operation no longer meets the fault,
// so every write the operation makes, including those of SQLite's own
// rollback, is met once. The file is put back between runs from a copy
// taken once, so every run starts from the same bytes.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "common/build_variant.h"
#include "session/sessions.h"
#include "store/key_check.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "support/drivers.h"
#include "support/faulty_vfs.h"
#include "support/fixture.h"
#include "support/people.h"
#include "access/set_access.h"
#include "ui/open_table.h"
#include "ui/window_request.h"
#include "users/operator_form.h"
#include "warden/warden.hpp"

namespace warden::test {
namespace {

namespace vfs = faulty_vfs;

constexpr int32_t kPayroll = 1;
constexpr int16_t kOlly = 7;    // an Operator whose rights are copied, and who checks an area
constexpr int16_t kTarget = 8;  // who gets Olly's rights
const char* const kWorkgroup = compatibility_build ? "Work Group" : "Workgroup";

// ---- the person at the windows

// Does the steps given, one per wait of a window; with none left he leaves
// the window (by `leave`, else Cancel), as a person does after a failure
// was shown. Every box gets its default button, a delete's confirmation OK.
class Person final : public ui::headless::Driver {
 public:
  using Step = std::function<void(ui::Window&)>;
  std::deque<Step> steps;
  Step leave;
  int waits = 0;

  void reset() {
    steps.clear();
    answers.clear();
    leave = nullptr;
    waits = 0;
  }
  ui::Event next(ui::Window& window) override {
    // A window that never closes must not hang the run.
    if (++waits > 20) throw std::runtime_error("the window keeps waiting: " + window.caption());
    if (!steps.empty()) {
      Step step = std::move(steps.front());
      steps.pop_front();
      step(window);
    } else if (leave) {
      leave(window);
    } else {
      press(window, "Cancel");
    }
    if (auto event = ui::take_event(window)) return *event;
    return ui::Event{ui::EventKind::GainFocus};
  }
  int32_t answer(const ui::MessageBox& box) override {
    if (!answers.empty() && answers.front().first == box.caption) {
      const int32_t button = answers.front().second;
      answers.pop_front();
      return button;
    }
    return box.caption == "Confirm Delete" ? ui::kButtonOk : box.default_button;
  }
  // Answers for boxes of these captions, in turn, before the defaults.
  std::deque<std::pair<std::string, int32_t>> answers;

  static void type(ui::Window& window, const char* field, const std::string& text) {
    const int control = window.find(field);
    if (!control) throw std::runtime_error(std::string("no field ") + field);
    window.set_text(control, text);
    window.post({ui::EventKind::Accepted, control});
  }
  static void press(ui::Window& window, const char* button) {
    const int control = window.find(button);
    if (!control) throw std::runtime_error(std::string("no button ") + button);
    window.post({ui::EventKind::Accepted, control});
  }
};

// ---- what another station sees

// A connection of its own to `path` that waits for no lock.
struct Station {
  sqlite3* db = nullptr;
  explicit Station(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      sqlite3_close(db);
      db = nullptr;
    }
  }
  ~Station() { sqlite3_close(db); }
  // Every value of every row `sql` gives, one line per row; "failed: ..."
  // when it cannot be read (a lock left behind shows so).
  std::string rows(const std::string& sql, const std::string& hidden = {}) {
    if (!db) return "failed: no connection";
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK)
      return std::string("failed: ") + sqlite3_errmsg(db);
    std::string out;
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(stmt); ++i) {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(stmt, i));
        const std::string value(bytes ? bytes : "", sqlite3_column_bytes(stmt, i));
        // A verifier's salt differs at every run: only whether there is one counts.
        if (!hidden.empty() && hidden == sqlite3_column_name(stmt, i))
          out += value.find_first_not_of(' ') == std::string::npos ? "<none>" : "<verifier>";
        else
          out += value;
        out += '|';
      }
      out += '\n';
    }
    if (rc != SQLITE_DONE) out += std::string("failed: ") + sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    return out;
  }
};

// Every record of every table of the file, record numbers and the record
// number counters included.
std::string stored_records(const std::string& path) {
  Station station(path);
  const std::string tables = station.rows("SELECT name FROM sqlite_schema WHERE type = 'table' ORDER BY name");
  if (tables.rfind("failed", 0) == 0) return tables;
  std::string out;
  size_t start = 0;
  for (size_t end; (end = tables.find("|\n", start)) != std::string::npos; start = end + 2) {
    const std::string table = tables.substr(start, end - start);
    out += "table " + table + "\n" + station.rows("SELECT rowid, * FROM \"" + table + "\" ORDER BY rowid", "password");
  }
  return out;
}

std::string integrity(const std::string& path) {
  return Station(path).rows("PRAGMA integrity_check");
}

// ---- the operations

class IoFaults;

// One operation of the library that writes: how its file is made, the
// state in memory it starts from, the call (true when it reported
// success), and the texts the first box that reports its failure may
// have, given the store's words for the fault: the operation's own, or
// that of a step before its write that needs the file's write lock too.
struct Operation {
  const char* name;
  void (IoFaults::*build)();
  void (IoFaults::*prepare)();
  bool (IoFaults::*run)();
  std::vector<std::string> (*failures)(const std::string& error);
};

class IoFaults : public WardenTest {
 public:
  void SetUp() override {
    // Before the first connection, so every connection goes through it.
    vfs::install();
    WardenTest::SetUp();
    if (on_postgresql()) GTEST_SKIP() << "SQLite only: the faults are the SQLite VFS's";
    platform::overrides().date = 20261225;
    platform::overrides().clock = 11000000;
    ui.set_driver(&person);
  }
  void TearDown() override {
    vfs::disarm();
    WardenTest::TearDown();
  }

  // The journal mode for every connection from now on.
  void choose_journal(bool wal) {
    wal_ = wal;
    write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\n" + (wal ? "journal=wal\n" : ""));
    reload_settings();
  }
  // Makes the operation's file and keeps its bytes, with the records as
  // they are before and after one run without a fault.
  void make_file(const Operation& op) {
    std::filesystem::create_directories(data);
    (this->*op.build)();
    reset_library_state();
    original_ = read_file(ward_db());
    ASSERT_FALSE(original_.empty());
    ASSERT_EQ(original_[18], wal_ ? 2 : 1) << "the file is in the journal mode chosen";
    before_ = stored_records(ward_db());
    start(op);
    ASSERT_TRUE((this->*op.run)()) << "the operation works without a fault";
    reset_library_state();
    after_ = stored_records(ward_db());
    ASSERT_NE(after_, before_) << "the operation writes";
  }
  // The file as it was made, and the library as the operation starts.
  void start(const Operation& op) {
    reset_library_state();
    put_back_file();
    ui.forget_boxes();
    person.reset();
    (this->*op.prepare)();
  }
  void put_back_file() {
    for (const char* extra : {"-journal", "-wal", "-shm"}) std::filesystem::remove(ward_db() + extra);
    write_file(ward_db(), original_);
  }
  // Store settings as set_file_names() made them, with a short lock wait.
  void short_wait() {
    set_file_names();
    store::configure(test_store_options(store::Options{wal_, 100}));
  }
  // The boxes that tell of a failure (a delete's confirmation does not).
  std::vector<ui::MessageBox> failures() const {
    std::vector<ui::MessageBox> out;
    for (const ui::MessageBox& box : ui.boxes())
      if (box.caption != "Confirm Delete") out.push_back(box);
    return out;
  }
  int32_t run_form(int32_t request, int16_t number = 0) {
    ui::TableUse operators(operators_table);
    OperatorRecord user;
    store::clear(kOperatorsTable, &user);
    if (number &&
        (store::get_by_number(operators_table.handle, number, &user) != 0 ||
         store::reget(operators_table.handle, store::position(operators_table.handle), &user) != 0))
      return ui::kResponseNone;
    return run_operator_form(kPayroll, request, user);
  }
  void users() {
    create_security_file();
    first_login_state();
    test::set_access(data, kPayroll, add_person(data, "boss", "Bea", "Boss"), kLevelHash, kSupervisor);
    olly_ = add_person(data, "olly", "Olly", "Orr");
    test::set_access(data, kPayroll, olly_, kLevelHash, kOperator);
    test::set_access(data, kPayroll, olly_, kWorkgroupHash, 3);
  }

  // Registration: a first login of NEWAPP registers it (nobody has access
  // there yet, so the login ends without a window).
  void build_registration() {
    create_security_file();
    set_file_names();
    ASSERT_EQ(check_store_key(), KeyCheck::Agrees);
  }
  void prepare_registration() { short_wait(); }
  bool run_registration() { return warden::login("NEWAPP", 1) == 3 && failures().empty(); }

  // The audit writer: a check of a known area with use auditing on.
  void build_audit() {
    create_security_file();
    first_login_state();
    test::set_access(data, kPayroll, kOlly, kLevelHash, kOperator);
    test::set_access(data, kPayroll, kOlly, kInitialAccessHash, 5);
    ensure_user_numbered(data, kOlly);
    put_session({kPayroll, kOlly, kOperator, 0, "olly"});
    ASSERT_EQ(warden::allowed(kPayroll, "ORDERS"), 5);
  }
  void prepare_audit() {
    short_wait();
    first_login_state();
    put_session({kPayroll, kOlly, kOperator, 0, "olly"});
    warden::security(kPayroll, warden::audit_codes::use_on);
  }
  bool run_audit() {
    EXPECT_EQ(warden::allowed(kPayroll, "ORDERS"), 5) << "the check itself stands";
    return failures().empty();
  }

  // The user form: a Supervisor adds Nell, changes Olly, deletes Olly.
  void build_users() { users(); }
  void prepare_add() {
    short_wait();
    first_login_state();
    person.steps = {[](ui::Window& w) {
      Person::type(w, "First Name", "Nell");
      Person::type(w, "Surname", "New");
      Person::type(w, "Login ", "nell");
      Person::press(w, "OK");
    }};
  }
  bool run_add() { return run_form(ui::kRequestInsert) == ui::kResponseCompleted && failures().empty(); }
  void prepare_change() {
    short_wait();
    first_login_state();
    person.steps = {[](ui::Window& w) {
      Person::type(w, "Surname", "Orwell");
      Person::press(w, "Inquirer");
      Person::type(w, kWorkgroup, "8");
      Person::press(w, "OK");
    }};
  }
  bool run_change() {
    run_form_response_ = run_form(ui::kRequestChange, olly_);
    return run_form_response_ == ui::kResponseCompleted && failures().empty();
  }
  void prepare_delete() {
    short_wait();
    first_login_state();
  }
  bool run_delete() {
    return run_form(ui::kRequestDelete, olly_) == ui::kResponseCompleted && failures().empty();
  }

  // Set access: the Supervisor switches Olly's second right in ORDERS.
  void build_switch() {
    users();
    put_session({kPayroll, 1, kSupervisor, 0, "BOSS"});
    // Once without a switch: ORDERS is registered and Olly's record made.
    person.leave = [](ui::Window& w) { w.post({ui::EventKind::Accepted, 2}); };
    run_set_access(kPayroll, "Orders", "Add|Edit|Delete");
    ASSERT_TRUE(ui.boxes().empty());
  }
  void prepare_switch() {
    short_wait();
    first_login_state();
    put_session({kPayroll, 1, kSupervisor, 0, "BOSS"});
    // Olly is the only Operator: the first row. Column 3 is the second right.
    person.steps = {[](ui::Window& w) {
      w.control(1).value = 1;
      w.control(1).column = 3;
      w.post({ui::EventKind::AlertKey, 1, 0, ui::Key::DoubleClick});
    }};
    person.leave = [](ui::Window& w) { w.post({ui::EventKind::Accepted, 2}); };
  }
  bool run_switch() {
    warden::run_set_access(kPayroll, "Orders", "Add|Edit|Delete");
    // The window waited again after the switch: it was made.
    return person.waits == 2 && failures().empty();
  }

  // Copy access: Olly's rights in eight areas, with his level, initial
  // access and workgroup, go to user 8, who has none.
  void build_copy() {
    create_security_file();
    first_login_state();
    ensure_user_numbered(data, kOlly, kPayroll, kOperator);
    test::set_access(data, kPayroll, kOlly, kInitialAccessHash, 5);
    test::set_access(data, kPayroll, kOlly, kWorkgroupHash, 4);
    for (int16_t area = 2; area < 10; ++area) test::set_access(data, kPayroll, kOlly, area, area);
  }
  void prepare_copy() {
    short_wait();
    first_login_state();
    put_session({kPayroll, kOlly, kOperator, 0, "olly"});
  }
  bool run_copy() {
    warden::copy_access(kPayroll, kTarget, kOlly);
    return failures().empty();
  }

  Person person;
  std::string original_, before_, after_;
  bool wal_ = false;
  int16_t olly_ = 0;
  int32_t run_form_response_ = 0;
};

// The census of the users that the user form takes first, as it opens.
std::string census_failure(const std::string& e) { return "Unable to read the users' access : " + e; }

const Operation kOperations[] = {
    {"Registration", &IoFaults::build_registration, &IoFaults::prepare_registration, &IoFaults::run_registration,
     [](const std::string& e) { return std::vector<std::string>{"Unable to register the application : " + e}; }},
    {"AuditEntry", &IoFaults::build_audit, &IoFaults::prepare_audit, &IoFaults::run_audit,
     [](const std::string& e) { return std::vector<std::string>{"Error adding to Audit Trail :" + e}; }},
    {"AddUser", &IoFaults::build_users, &IoFaults::prepare_add, &IoFaults::run_add,
     [](const std::string& e) {
       return std::vector<std::string>{
           census_failure(e), "An error was experienced during the update of record.  Error: " + e + "."};
     }},
    {"ChangeUser", &IoFaults::build_users, &IoFaults::prepare_change, &IoFaults::run_change,
     [](const std::string& e) {
       return std::vector<std::string>{census_failure(e),
                                       "An error (" + e +
                                           ") was experienced when attempting to update a record from the file.  "
                                           "Probable Cause: wd_operators."};
     }},
    {"DeleteUser", &IoFaults::build_users, &IoFaults::prepare_delete, &IoFaults::run_delete,
     [](const std::string& e) {
       return std::vector<std::string>{
           census_failure(e),
           "An error (" + e + ") was experienced when attempting to delete a record from the file wd_operators."};
     }},
    // The window's page fill makes missing records in a transaction of its
    // own; when it fails the compatibility build closes the window without a
    // box, as that build's system did (no box: "").
    {"SetAccess", &IoFaults::build_switch, &IoFaults::prepare_switch, &IoFaults::run_switch,
     [](const std::string& e) {
       return std::vector<std::string>{
           compatibility_build
               ? std::string()
               : "Error: (" + e + ") attempting to access a record from the wd_operators file.  Returning to previous window.",
           "Unable to write modified access : " + e};
     }},
    {"CopyAccess", &IoFaults::build_copy, &IoFaults::prepare_copy, &IoFaults::run_copy,
     [](const std::string& e) { return std::vector<std::string>{"Unable to write modified access : " + e}; }},
};

struct Fault {
  const char* what;
  vfs::Operation operation;
  int code;
  bool every_after;
};

const Fault kFaults[] = {
    {"a full disk at one write", vfs::Operation::Write, SQLITE_FULL, false},
    {"a failing disk from one write on", vfs::Operation::Write, SQLITE_IOERR_WRITE, true},
    {"a sync that fails once", vfs::Operation::Sync, SQLITE_IOERR_FSYNC, false},
    {"every sync failing from one on", vfs::Operation::Sync, SQLITE_IOERR_FSYNC, true},
    {"the write lock busy once", vfs::Operation::Lock, SQLITE_BUSY, false},
    {"the write lock held elsewhere past the wait", vfs::Operation::Lock, SQLITE_BUSY, true},
    {"an I/O error taking the write lock", vfs::Operation::Lock, SQLITE_IOERR_LOCK, false},
};

// The store's words for an SQLite code, as a box shows them.
std::string store_words(int code) { return std::string(sqlite3_errstr(code)) + " (" + std::to_string(code) + ")"; }

using Param = std::tuple<int, bool>;  // the operation, WAL

class IoFaultSweep : public IoFaults, public ::testing::WithParamInterface<Param> {
 protected:
  const Operation& op() const { return kOperations[std::get<0>(GetParam())]; }
  bool wal() const { return std::get<1>(GetParam()); }
};

std::string param_name(const ::testing::TestParamInfo<Param>& info) {
  return std::string(kOperations[std::get<0>(info.param)].name) + (std::get<1>(info.param) ? "Wal" : "Rollback");
}

// Every fault at every call in turn: the call returns; a failure is shown in
// the library's words with the fault's and leaves the records as they were;
// a success leaves them as a run without a fault does; the file is sound;
// and once the fault is gone the same call succeeds.
TEST_P(IoFaultSweep, AFaultAtAnyWriteShowsWhyAndKeepsNothingHalfDone) {
  choose_journal(wal());
  ASSERT_NO_FATAL_FAILURE(make_file(op()));
  for (const Fault& fault : kFaults) {
    int met_runs = 0;
    for (int n = 1;; ++n) {
      SCOPED_TRACE(std::string(fault.what) + ", at " + vfs::name(fault.operation) + " " + std::to_string(n));
      ASSERT_LT(n, 200) << "the operation never stops meeting the fault";
      start(op());
      // Another station has the file open, as on a file in use: in WAL
      // mode this one's open then needs no recovery, whose write lock would
      // otherwise be the first met, and a failed open stays failed.
      Station keeper(ward_db());
      ASSERT_EQ(keeper.rows("SELECT count(*) > 0 FROM sqlite_schema"), "1|\n");
      vfs::arm({fault.operation, n, fault.code, fault.every_after, vfs::Outcome::Fail});
      bool succeeded = false;
      try {
        succeeded = (this->*op().run)();
      } catch (const ui::Halted& halted) {
        ADD_FAILURE() << "the library ended the host: " << halted.exit_text;
      }
      vfs::disarm();
      const bool met = vfs::faults() > 0;
      met_runs += met;
      EXPECT_EQ(integrity(ward_db()), "ok|\n");
      const std::string records = stored_records(ward_db());
      if (succeeded) {
        EXPECT_TRUE(records == after_) << "a success keeps the whole operation";
        if (!met) break;  // past its last call: the sweep is done
        continue;
      }
      ASSERT_TRUE(met) << "failed without a fault";
      const std::vector<ui::MessageBox> boxes = failures();
      const std::string shown = boxes.empty() ? std::string() : boxes[0].text;
      const std::vector<std::string> texts = op().failures(store_words(fault.code));
      EXPECT_TRUE(std::find(texts.begin(), texts.end(), shown) != texts.end())
          << "the first box says: \"" << shown << "\"; expected the store's words: " << store_words(fault.code);
      EXPECT_TRUE(records == before_) << "a failure keeps nothing of the operation";

      // The host goes on: with the fault gone, the same call does it all.
      ui.forget_boxes();
      person.reset();
      (this->*op().prepare)();
      EXPECT_TRUE((this->*op().run)()) << "the call works again once the fault is gone";
      for (const ui::MessageBox& box : failures()) ADD_FAILURE() << box.caption << ": " << box.text;
      EXPECT_TRUE(stored_records(ward_db()) == after_);
    }
    EXPECT_GT(met_runs, 0) << "the sweep met the fault";
  }
}

// A change whose save fails at any write, saved again at once (the person
// answers Yes to trying again): the second save compares with what is
// stored, not with what the failed one had written, and saves it whole.
class ChangeSavedAgain : public IoFaults, public ::testing::WithParamInterface<bool> {
 protected:
  const Operation& op() const { return kOperations[3]; }
};

TEST_P(ChangeSavedAgain, AChangeThatFailedIsSavedWholeWhenTriedAgain) {
  ASSERT_STREQ(op().name, "ChangeUser");
  choose_journal(GetParam());
  ASSERT_NO_FATAL_FAILURE(make_file(op()));
  for (int n = 1;; ++n) {
    SCOPED_TRACE("a full disk at write " + std::to_string(n));
    ASSERT_LT(n, 200);
    start(op());
    person.answers = {{"Record Update Error", ui::kButtonYes}};
    vfs::arm({vfs::Operation::Write, n, SQLITE_FULL, false, vfs::Outcome::Fail});
    const bool succeeded = (this->*op().run)();
    vfs::disarm();
    EXPECT_TRUE(stored_records(ward_db()) == after_);
    if (vfs::faults() == 0) {
      EXPECT_TRUE(succeeded);
      break;
    }
    EXPECT_EQ(run_form_response_, ui::kResponseCompleted);
    std::vector<std::string> captions;
    for (const ui::MessageBox& box : failures()) captions.push_back(box.caption);
    EXPECT_EQ(captions, (std::vector<std::string>{"Update Operation Error", "Record Update Error"}));
  }
}

// A station killed at any write of the operation leaves it wholly stored
// or not at all, and the file sound, for the next station that opens it.
TEST_P(IoFaultSweep, AStationKilledAtAnyWriteLeavesAllOrNothing) {
  choose_journal(wal());
  ASSERT_NO_FATAL_FAILURE(make_file(op()));
  int killed = 0;
  for (int n = 1;; ++n) {
    SCOPED_TRACE("killed at write " + std::to_string(n));
    ASSERT_LT(n, 200) << "the operation never reaches its end";
    reset_library_state();  // no connection crosses the fork
    put_back_file();
    const pid_t pid = fork();
    if (pid == 0) {
      ui.forget_boxes();
      person.reset();
      (this->*op().prepare)();
      vfs::arm({vfs::Operation::Write, n, 0, false, vfs::Outcome::Kill});
      const bool succeeded = (this->*op().run)();
      vfs::disarm();
      _exit(succeeded ? 0 : 3);
    }
    ASSERT_GT(pid, 0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_EQ(integrity(ward_db()), "ok|\n");
    const std::string records = stored_records(ward_db());
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "the station reported a failure without meeting one";
      EXPECT_TRUE(records == after_) << "a finished operation is wholly there";
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    ++killed;
    EXPECT_TRUE(records == before_ || records == after_) << "all or nothing of the operation";
  }
  EXPECT_GT(killed, 0);
}

INSTANTIATE_TEST_SUITE_P(JournalModes, ChangeSavedAgain, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Wal" : "Rollback");
                         });

INSTANTIATE_TEST_SUITE_P(Operations, IoFaultSweep,
                         ::testing::Combine(::testing::Range(0, static_cast<int>(std::size(kOperations))),
                                            ::testing::Bool()),
                         param_name);

}  // namespace
}  // namespace warden::test
