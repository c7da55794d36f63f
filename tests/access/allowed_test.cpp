// WD_ALLOWED, get_access, the workgroup and WD_SECURITY with the audit
// entries they write, on a real data file.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

#include "support/drivers.h"
#include "access/access.h"
#include "access/allowed.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/lock_holder.h"
#include "support/people.h"
#include "support/tamper.h"
#include "ui/open_table.h"
#include "users/user_census.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

class Allowed : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    app = first_login_state();
    platform::overrides().date = 20261222;
    platform::overrides().clock = 12073455;
  }
  // A session for a user with this level and initial access (none: no record).
  int16_t session_for(int32_t level, std::optional<int32_t> initial, const char* login = "olly") {
    int16_t number = ++last_user;
    test::set_access(data, app, number, kLevelHash, level);
    if (initial) test::set_access(data, app, number, kInitialAccessHash, *initial);
    test::ensure_user_numbered(data, number);
    put_session({app, number, level, 0, login});
    return number;
  }
  int32_t check(std::string_view area, bool supervisors_only = false) {
    return warden::allowed(app, area, supervisors_only);
  }
  std::vector<NameRecord> areas() {
    std::vector<NameRecord> out;
    for (const NameRecord& r : test::all_names(data))
      if (r.hashnumber != 0) out.push_back(r);
    return out;
  }
  int16_t app = 0;
  int16_t last_user = 0;
};

TEST_F(Allowed, ASupervisorHasEveryRightAndRegistersNothing) {
  session_for(kSupervisor, std::nullopt);
  EXPECT_EQ(check("ORDERS"), kEveryRight);
  EXPECT_EQ(check("ORDERS", true), kEveryRight);
  EXPECT_TRUE(areas().empty());
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(Allowed, AreasReservedForSupervisorsAreRefusedUnlookedUp) {
  for (int32_t level : {kOperator, kInquirer, kNoAccess}) {
    session_for(level, kSupervisor);
    EXPECT_EQ(check("SALARIES", true), 0) << level;
  }
  EXPECT_TRUE(areas().empty());
}

TEST_F(Allowed, TheFirstCheckOfAnAreaRegistersItWithTheInitialAccess) {
  struct Case {
    std::optional<int32_t> initial;
    int32_t expected;
  } cases[] = {{kSupervisor, kEveryRight}, {0, 0}, {std::nullopt, 0}, {5, 5}};
  int32_t next_number = 2;  // the application is record 1
  for (const Case& c : cases) {
    SCOPED_TRACE(c.initial ? std::to_string(*c.initial) : "no initial access");
    int16_t user = session_for(kOperator, c.initial);
    const std::string area = "AREA" + std::to_string(next_number);
    ui.forget_boxes();
    EXPECT_EQ(check(area), c.expected);
    if (compatibility_build) {
      EXPECT_TRUE(ui.boxes().empty());
    } else {
      ASSERT_EQ(ui.boxes().size(), 1u);
      EXPECT_EQ(ui.boxes()[0].caption, "35");
      EXPECT_FALSE(ui.boxes()[0].text.empty());
      EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::None);
    }
    EXPECT_EQ(test::stored_access(data, app, user, static_cast<int16_t>(next_number)), c.expected)
        << "the initial access is frozen into the area's own record";
    ui.forget_boxes();
    EXPECT_EQ(check(upper(area)), c.expected);
    EXPECT_TRUE(ui.boxes().empty()) << "a known area shows nothing";
    ++next_number;
  }
  auto registered = areas();
  ASSERT_EQ(registered.size(), 4u);
  for (size_t i = 0; i < registered.size(); ++i) {
    EXPECT_EQ(registered[i].hashnumber, static_cast<int16_t>(i + 2));
    EXPECT_EQ(registered[i].appnumber, app);
  }
}

// The application's own Names record has the key such an area would have:
// the check grants nothing (not the user's level read as rights) and says why.
TEST_F(Allowed, AnAreaNamedLikeItsApplicationGrantsNothingAndSaysWhy) {
  const int16_t olly = session_for(kOperator, 7);
  for (const char* area : {"PAYROLL", "payroll"}) {
    SCOPED_TRACE(area);
    ui.forget_boxes();
    EXPECT_EQ(check(area), 0);
    ASSERT_FALSE(ui.boxes().empty());
    EXPECT_EQ(ui.boxes().back().caption, "Security");
    EXPECT_EQ(ui.boxes().back().text,
              std::string("Unable to register ") + area + " : an area cannot have the name of its application");
  }
  EXPECT_TRUE(areas().empty());
  EXPECT_EQ(test::stored_access(data, app, olly, kLevelHash), kOperator) << "his level is left alone";
  EXPECT_EQ(check("ORDERS"), 7) << "other areas work as ever";
}

TEST_F(Allowed, AreaNamesAreComparedUpperCased) {
  session_for(kOperator, 7);
  EXPECT_EQ(check("Orders"), 7);
  EXPECT_EQ(check("ORDERS"), 7);
  EXPECT_EQ(check("orders"), 7);
  EXPECT_EQ(areas().size(), 1u);
}

TEST_F(Allowed, LaterChangesOfTheInitialAccessLeaveKnownAreasAlone) {
  int16_t user = session_for(kOperator, kSupervisor);
  EXPECT_EQ(check("ORDERS"), kEveryRight);
  test::set_access(data, app, user, kInitialAccessHash, 0);
  EXPECT_EQ(check("ORDERS"), kEveryRight);
  EXPECT_EQ(check("CUSTOMERS"), 0);
}

TEST_F(Allowed, AuditEntriesForRefusalsAndUses) {
  warden::security(app, warden::audit_codes::checks_on);
  warden::security(app, warden::audit_codes::use_on);
  session_for(kOperator, 0, "olly");
  struct Case {
    std::string area;
    int32_t value;  // the area's value for the user
    std::vector<int16_t> actions;
  } cases[] = {
      {"Refused", 0, {kActionRefused, kActionUsed}},
      {"Two", 2, {kActionRefused, kActionUsed}},
      {"One", 1, {kActionUsed}},
      {"All", kEveryRight, {kActionUsed}},
  };
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.area);
    AreaMiss miss;
    int32_t number = find_or_register_area(app, c.area, miss);
    test::set_access(data, app, last_user, static_cast<int16_t>(number), c.value);
    EXPECT_EQ(check(c.area), c.value);
    auto log = test::all_log(data);
    ASSERT_EQ(log.size(), seen + c.actions.size());
    for (size_t i = 0; i < c.actions.size(); ++i) {
      const LogRecord& entry = log[seen + i];
      EXPECT_EQ(entry.action, c.actions[i]);
      EXPECT_EQ(entry.windownumber, number);
      EXPECT_EQ(clip(field_text(entry.description)), c.area) << "the name as the caller gave it";
      EXPECT_EQ(clip(field_text(entry.operatorcode)), "olly");
      EXPECT_EQ(entry.application, app);
      EXPECT_EQ(clip(field_text(entry.machinename)), machine_name());
      EXPECT_EQ(entry.date, 20261222);
      EXPECT_EQ(entry.time, 12073455);
    }
    seen = log.size();
  }
}

TEST_F(Allowed, ASupervisorsEntryNamesTheAreaWithoutRegisteringIt) {
  warden::security(app, warden::audit_codes::use_on);
  session_for(kOperator, kSupervisor);
  check("ORDERS");  // registers ORDERS as area 2
  session_for(kSupervisor, std::nullopt);
  check("ORDERS");
  check("UNKNOWN");
  auto log = test::all_log(data);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[1].windownumber, 2);
  EXPECT_EQ(log[2].windownumber, 0) << "an unregistered area has no number";
  EXPECT_EQ(areas().size(), 1u);
}

TEST_F(Allowed, ALongDescriptionIsCutTo40) {
  warden::security(app, warden::audit_codes::use_on);
  session_for(kSupervisor, std::nullopt);
  const std::string area(50, 'D');
  check(area);
  auto log = test::all_log(data);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(field_text(log[0].description), std::string(40, 'D'));
}

TEST_F(Allowed, SecurityCodesPairUpOnOneLogTable) {
  test::sqlite3_exec_on(ward_db(), "DROP TABLE \"log\"");
  warden::security(app, warden::audit_codes::checks_on);  // creates the missing table silently
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(log_table.usage, 1);
  warden::security(app, warden::audit_codes::use_on);
  EXPECT_EQ(log_table.usage, 2);
  warden::security(app, warden::audit_codes::checks_off);
  EXPECT_NE(log_table.handle, nullptr);
  EXPECT_FALSE(audit.checks);
  EXPECT_TRUE(audit.use);
  warden::security(app, warden::audit_codes::use_off);
  EXPECT_EQ(log_table.handle, nullptr);
  for (int32_t code : {1, 2, 5, 6, 9, 0, -3}) warden::security(app, code);
  EXPECT_EQ(log_table.usage, 0);
  EXPECT_FALSE(audit.checks || audit.use);
}

TEST_F(Allowed, AnUnpairedOffLosesEntriesUntilBackInStep) {
  session_for(kOperator, 0);
  warden::security(app, warden::audit_codes::use_off);
  EXPECT_EQ(log_table.usage, -1);
  warden::security(app, warden::audit_codes::use_on);
  EXPECT_EQ(log_table.usage, 0);
  EXPECT_EQ(log_table.handle, nullptr);
  user.answer("35", ui::kButtonOk);
  if (compatibility_build) user = test::ScriptedUser{};
  check("ORDERS");
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_EQ(ui.boxes().back().caption, "Warning");
  EXPECT_EQ(ui.boxes().back().text.rfind("Error adding to Audit Trail :", 0), 0u);
  EXPECT_GT(ui.boxes().back().text.size(), std::string("Error adding to Audit Trail :").size());
}

// The log table is there in another layout; or it can be neither opened
// nor made: a data file's folder is missing, on the server the table is
// gone and its schema takes no new one.
TEST_F(Allowed, AFailedLogOpenShowsAuditLogWithTheError) {
  struct Case {
    const char* what;
    std::function<void()> spoil;
    std::string error;  // what the box names after "AuditLog "
  } cases[] = {
      {"another layout", [this] { test::sqlite3_exec_on(ward_db(), "ALTER TABLE \"log\" ADD COLUMN extra integer"); },
       "Invalid Record Declaration"},
      {"neither opened nor made",
       [this] {
         if (test::on_postgresql()) {
           test::sqlite3_exec_on(ward_db(), "DROP TABLE \"log\"; REVOKE CREATE ON SCHEMA " +
                                                test::schema_of(ward_db()) + " FROM CURRENT_USER");
           return;
         }
         reset_security_tables();
         test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + temp.path() + "/nowhere\n");
         set_file_names();
       },
       test::on_postgresql()
           ? "permission denied for schema " + test::schema_of(ward_db()) + " (SQLSTATE 42501) (" +
                 std::to_string(test::sqlstate("42501")) + ")"
           : "unable to create database file " + temp.path() + "/nowhere/Ward.db: No such file or directory (14)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.forget_boxes();
    c.spoil();
    open_log();
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].caption, "");
    EXPECT_EQ(ui.boxes()[0].text, "AuditLog " + c.error);
    EXPECT_EQ(log_table.usage, 1) << "the use is taken anyway";
    EXPECT_EQ(log_table.handle, nullptr);
    close_log();
    EXPECT_EQ(log_table.usage, 0);
  }
}

TEST_F(Allowed, WorkgroupAndLevelRecordsAreMadeOnFirstRead) {
  int16_t user = session_for(kOperator, std::nullopt);
  EXPECT_EQ(warden::current_workgroup(app), 0);
  EXPECT_EQ(test::stored_access(data, app, user, kWorkgroupHash), 0);
  // The compatibility build makes a new workgroup record from the initial access.
  const int16_t with_initial = session_for(kOperator, 5);
  EXPECT_EQ(warden::current_workgroup(app), compatibility_build ? 5 : 0);
  EXPECT_EQ(test::stored_access(data, app, with_initial, kWorkgroupHash), compatibility_build ? 5 : 0);
  put_session({app, user, kOperator, 0, "olly"});
  put_workgroup(app, user, 42);
  EXPECT_EQ(warden::current_workgroup(app), 42);
  EXPECT_EQ(get_workgroup(app, user), 42);

  // A level made from an initial access of All Access is every right, not Supervisor.
  test::set_access(data, app, 50, kInitialAccessHash, kSupervisor);
  EXPECT_EQ(get_access(app, 50, kLevelHash), kEveryRight);
  EXPECT_EQ(test::stored_access(data, app, 50, kLevelHash), kEveryRight);
  EXPECT_EQ(get_access(app, 51, kLevelHash), 0);
  EXPECT_EQ(test::stored_access(data, app, 51, kLevelHash), 0);
  // The session's own level is answered without a read.
  EXPECT_EQ(get_access(app, 0, kLevelHash), kOperator);
}

TEST_F(Allowed, PutAccessChangesOnlyTheValue) {
  put_access(app, 7, 3, 11);
  EXPECT_EQ(test::stored_access(data, app, 7, 3), 11);
  put_access(app, 7, 3, 12);
  EXPECT_EQ(test::stored_access(data, app, 7, 3), 12);
  size_t records = 0;
  for (const AccessRecord& r : test::all_access(data)) records += r.operator_number == 7;
  EXPECT_EQ(records, 1u);
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(Allowed, CopyAccessAddsWhatTheTargetLacks) {
  const int16_t source = 1, fresh = 2, has_some = 3, other_app = app + 10;
  for (auto [hash, value] : std::initializer_list<std::pair<int16_t, int32_t>>{
           {kLevelHash, 2}, {kInitialAccessHash, 3}, {kWorkgroupHash, 7}, {5, 3}, {9, 1}})
    test::set_access(data, app, source, hash, value);
  test::set_access(data, other_app, source, 5, 99);  // another application's record
  test::set_access(data, app, fresh, kLevelHash, 1);  // written before the copy
  test::set_access(data, app, has_some, 5, 0);
  // A Supervisor copies, as in the user form: nothing is copied without a session.
  test::ensure_user_numbered(data, 9, app, kSupervisor);
  put_session({app, 9, kSupervisor, 0, "sue"});

  warden::copy_access(app, fresh, source);
  EXPECT_EQ(test::stored_access(data, app, fresh, kLevelHash), 1);
  EXPECT_EQ(test::stored_access(data, app, fresh, kInitialAccessHash), 3);
  EXPECT_EQ(test::stored_access(data, app, fresh, kWorkgroupHash), 7);
  EXPECT_EQ(test::stored_access(data, app, fresh, 5), 3);
  EXPECT_EQ(test::stored_access(data, app, fresh, 9), 1);
  EXPECT_EQ(test::stored_access(data, other_app, fresh, 5), std::nullopt);

  warden::copy_access(app, has_some, source);
  EXPECT_EQ(test::stored_access(data, app, has_some, 5), 0) << "what the target had stays";
  EXPECT_EQ(test::stored_access(data, app, has_some, 9), 1);

  const size_t before = test::all_access(data).size();
  warden::copy_access(app, source, source);
  warden::copy_access(app, fresh, 77);  // a source without records
  EXPECT_EQ(test::all_access(data).size(), before);
  EXPECT_EQ(test::stored_access(data, app, source, 5), 3);
}

// Checks and writes meeting another station's lock (held past a short
// wait) or a disk that refuses every add: the failure is shown with the
// driver's words and answered as a failure, and nothing is written.
class Obstacles : public test::WardenTest {
 protected:
  using Lock = test::LockHolder::Lock;
  void SetUp() override {
    WardenTest::SetUp();
    other = std::make_unique<test::LockHolder>(ward_db());  // before any connection
    create_security_file();
    set_file_names();  // which sets the store's defaults: the short wait comes after
    store::configure(test::test_store_options(store::Options{false, 100}));
    app = first_login_state();
    test::set_access(data, app, kOlly, kLevelHash, kOperator);
    test::set_access(data, app, kOlly, kInitialAccessHash, 5);
    test::ensure_user_numbered(data, kOlly);
    put_session({app, kOlly, kOperator, 0, "olly"});
  }
  void TearDown() override {
    other.reset();
    WardenTest::TearDown();
  }
  // Makes every add to `table` fail the way a full disk does, with the
  // driver's own message (chmod cannot stop the tests' root).
  void fill_disk(const char* table) {
    test::refuse_writes(ward_db(), std::string("full_") + table, table, "INSERT", "disk full");
  }
  void free_disk(const char* table) { test::drop_refusal(ward_db(), std::string("full_") + table, table); }
  std::vector<std::pair<std::string, std::string>> boxes() const {
    std::vector<std::pair<std::string, std::string>> out;
    for (const ui::MessageBox& box : ui.boxes()) out.emplace_back(box.caption, box.text);
    return out;
  }
  static constexpr int16_t kOlly = 7;
  std::unique_ptr<test::LockHolder> other;
  int32_t app = 0;
};

struct CheckCase {
  const char* what;
  bool known;                 // ORDERS was checked (and its number stored) before
  std::optional<test::LockHolder::Lock> lock;
  const char* full_table;     // a table whose adds fail, or null
  // The boxes of the main build; the compatibility build shows only the
  // "Security" ones (it has no box for the first lookup of an area).
  std::vector<std::pair<std::string, std::string>> boxes;
};

TEST_F(Obstacles, ACheckThatCannotReadOrStoreShowsWhyAndAnswersNothing) {
  const std::string locked = test::locked_text(), full = test::disk_full_text();
  const CheckCase cases[] = {
      {"new area, another station writing", false, Lock::Write, nullptr,
       {{"35", "Record Not Found"}, {"Security", "Unable to register ORDERS : " + locked}}},
      {"new area, another station holding the whole file", false, Lock::Exclusive, nullptr,
       {{"90", locked}, {"Security", "Unable to register ORDERS : " + locked}}},
      {"new area, a full disk", false, std::nullopt, "sna",
       {{"35", "Record Not Found"}, {"Security", "Unable to register ORDERS : " + full}}},
      {"new area, its access record meets a full disk", false, std::nullopt, "access",
       {{"35", "Record Not Found"}, {"Security", "Unable to check access to ORDERS : " + full}}},
      // A known area's rights that cannot be read are not "no rights".
      {"known area, another station holding the whole file", true, Lock::Exclusive, nullptr,
       {{"Security", "Unable to check access to ORDERS : " + locked}}},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.known) {
      ASSERT_EQ(warden::allowed(app, "ORDERS"), 5);
    }
    ui.forget_boxes();
    if (c.lock) {
      ASSERT_TRUE(other->hold(*c.lock));
    }
    if (c.full_table) fill_disk(c.full_table);
    EXPECT_EQ(warden::allowed(app, "ORDERS"), 0);
    auto expected = c.boxes;
    if (compatibility_build) std::erase_if(expected, [](const auto& box) { return box.first != "Security"; });
    EXPECT_EQ(boxes(), expected);
    if (c.lock) other->release();
    if (c.full_table) free_disk(c.full_table);

    const auto names = test::all_names(data);
    if (!c.known) {
      EXPECT_EQ(names.size(), std::string(c.full_table ? c.full_table : "") == "access" ? 2u : 1u)
          << "no area record unless its add succeeded";
      EXPECT_FALSE(test::stored_access(data, app, kOlly, 2)) << "no rights stored for it";
    }
    // Once the obstacle is gone the area has the next number and the user his rights.
    ui.forget_boxes();
    EXPECT_EQ(warden::allowed(app, "ORDERS"), 5);
    EXPECT_EQ(look_up_area(app, "ORDERS"), 2);
    EXPECT_EQ(test::stored_access(data, app, kOlly, 2), 5);

    // The next case starts without the area.
    reset_security_tables();
    forget_area_numbers();
    test::sqlite3_exec_on(ward_db(), "DELETE FROM sna WHERE hashnumber <> 0; DELETE FROM access WHERE hashnumber > 0");
    set_file_names();
    store::configure(test::test_store_options(store::Options{false, 100}));
    ASSERT_EQ(first_login_state(), app);
  }
}

// One call waits for another station's lock once in all: here a refused
// check with both audit switches on tries two log entries, and only the
// first waits; the second fails at once. Without the call's deadline (the
// procedure called directly) each statement waits again.
TEST_F(Obstacles, ACallWaitsForALockOnceNotOncePerStatement) {
  ASSERT_EQ(warden::allowed(app, "ORDERS"), 5);
  test::set_access(data, app, kOlly, 2, 0);
  warden::security(app, warden::audit_codes::checks_on);
  warden::security(app, warden::audit_codes::use_on);
  ASSERT_TRUE(other->hold(Lock::Write));

  long before = store::lock_waits();
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 0);
  EXPECT_EQ(store::lock_waits() - before, 1) << "statements that waited in one call";
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_NE(ui.boxes().back().text.find(test::locked_text()), std::string::npos) << ui.boxes().back().text;

  before = store::lock_waits();
  EXPECT_EQ(check_allowed(app, "ORDERS", 0), 0);
  EXPECT_EQ(store::lock_waits() - before, 2) << "without a call's deadline each entry waits";
  other->release();
  warden::security(app, warden::audit_codes::checks_off);
  warden::security(app, warden::audit_codes::use_off);
}

TEST_F(Obstacles, AnAuditEntryTheDiskRefusesShowsTheDriversWords) {
  warden::security(app, warden::audit_codes::use_on);
  fill_disk("log");
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 5) << "the check itself stands";
  free_disk("log");
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_EQ(ui.boxes().back().caption, "Warning");
  EXPECT_EQ(ui.boxes().back().text, "Error adding to Audit Trail :" + test::disk_full_text());
  EXPECT_TRUE(test::all_log(data).empty());
}

struct WriteCase {
  const char* what;
  std::function<bool(int32_t app, int16_t target)> write;
};

TEST_F(Obstacles, ARightsChangeThatCannotStartItsTransactionWritesNothing) {
  test::set_access(data, app, kOlly, 4, 9);  // a right to copy
  const WriteCase cases[] = {
      {"setting a right", [](int32_t a, int16_t target) { return put_access(a, target, 4, 6); }},
      {"copying rights", [](int32_t a, int16_t target) { return copy_access_records(a, target, kOlly); }},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.what);
    ui.forget_boxes();
    const auto before = test::all_access(data).size();
    ASSERT_TRUE(other->hold());
    EXPECT_FALSE(c.write(app, 8));
    other->release();
    EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{
                           {"Security", "Unable to write modified access : " + test::locked_text()}}));
    EXPECT_EQ(test::all_access(data).size(), before);
    EXPECT_FALSE(test::stored_access(data, app, 8, 4));
    ui.forget_boxes();
    EXPECT_TRUE(c.write(app, 8)) << "and works once the lock is gone";
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_TRUE(test::stored_access(data, app, 8, 4));
    test::sqlite3_exec_on(ward_db(), "DELETE FROM access WHERE operator = 8");
  }
}

// Olly's rights copied to a new user meet a full disk at the third record:
// the copy is all or nothing on either driver, and the box says why.
TEST_F(Obstacles, ACopyOfRightsThatFailsPartWayKeepsNoneOfIt) {
  for (const int16_t area : {4, 6, 9}) test::set_access(data, app, kOlly, area, 3);
  const auto before = test::all_access(data);
  test::refuse_writes(ward_db(), "full_disk", "access", "INSERT", "disk full", "NEW.hashnumber = 4");
  EXPECT_FALSE(copy_access_records(app, 8, kOlly));
  test::drop_refusal(ward_db(), "full_disk", "access");
  EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"Security", "Unable to write modified access : " + test::disk_full_text()}}));
  EXPECT_EQ(test::all_access(data).size(), before.size()) << "no record of the copy is kept";
  EXPECT_FALSE(test::stored_access(data, app, 8, kLevelHash));
  ui.forget_boxes();
  EXPECT_TRUE(copy_access_records(app, 8, kOlly)) << "and it copies whole once the disk has room";
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(test::stored_access(data, app, 8, 9), 3);
}

// A login whose count of users cannot run in its transaction fails: a count
// that missed users could offer the first-user window to a file that has a
// Supervisor.
TEST_F(Obstacles, ALoginThatCannotCountItsUsersFails) {
  const int16_t ann = test::add_user(data, "ann", "Ann", "Archer", "s3cret");
  test::set_access(data, app, ann, kLevelHash, kSupervisor);
  test::add_user(data, "bob", "Bob", "Baker", "hunter2");  // no level record yet
  ASSERT_TRUE(other->hold());
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  other->release();
  EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"Security", "Unable to read the users' access : " + test::locked_text()}}));
  EXPECT_TRUE(user.windows_seen().empty()) << "neither the login nor the first-user window";
}

// The user form's census decides whether the last Supervisor may go: one
// that missed users says so instead of answering a smaller count.
TEST_F(Obstacles, ACensusThatCannotStartItsTransactionSaysSo) {
  test::add_user(data, "bob", "Bob", "Baker", "hunter2");  // no level record yet
  ui::TableUse operators(operators_table);
  ASSERT_TRUE(other->hold());
  const Census census = count_users(app, store::kPhysicalOrder);
  other->release();
  EXPECT_TRUE(census.failed);
  EXPECT_EQ(boxes(), (std::vector<std::pair<std::string, std::string>>{
                         {"Security", "Unable to read the users' access : " + test::locked_text()}}));
  EXPECT_EQ(test::all_access(data).size(), 2u) << "only olly's two records";
}

}  // namespace
}  // namespace warden
