// WD_ALLOWED, get_access, the workgroup and WD_SECURITY with the audit
// entries they write, on a real data file.
#include <gtest/gtest.h>

#include <filesystem>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/tamper.h"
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

TEST_F(Allowed, AFailedLogOpenShowsAuditLogWithTheError) {
  reset_security_tables();
  test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + temp.path() + "/nowhere\n");
  set_file_names();
  open_log();
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "");
  EXPECT_EQ(ui.boxes()[0].text.rfind("AuditLog ", 0), 0u);
  EXPECT_EQ(log_table.usage, 1);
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

}  // namespace
}  // namespace warden
