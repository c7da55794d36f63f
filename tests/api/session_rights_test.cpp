// Who a host is answered as, call by call: nobody until a login has
// succeeded (while the User Login window is open the host's own handlers
// see no session, not the login's placeholder Supervisor); a login that
// cannot run changes nothing; a call for an application without a session
// reads and writes nothing; and a running session answers what the data
// file holds now, after warden-admin, a process of its own, changed its
// user's level or deleted him.
//
// Everything goes through the exported functions, with the headless toolkit
// serving the windows; the data file is read back with handles of its own.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "access/access.h"
#include "access/audit.h"
#include "common/text.h"
#include "platform/platform.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/process.h"
#include "warden/warden.h"

namespace warden {
namespace {

// SetUp asserts that first_login_state() returns this number, so the rights it stores under it
// belong to the application the tests log in to.
constexpr int32_t kPayroll = 1;

// What the host is told about an application.
struct Seen {
  // Unasked fields stay -1, which differs from kNobody's zeros, so an answer that was never
  // fetched cannot pass for nobody. The expected values below are written in this order: level,
  // ORDERS, reserved, workgroup, login, name.
  int32_t level = -1, orders = -1, reserved = -1, workgroup = -1;
  std::string login, name;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& s) {
  return out << "{level " << s.level << ", ORDERS " << s.orders << ", reserved " << s.reserved << ", workgroup "
             << s.workgroup << ", login \"" << s.login << "\", name \"" << s.name << "\"}";
}

// The workgroup is 0 and the texts are empty too. That tells nobody apart from a user at No
// Access, who keeps his workgroup and name.
const Seen kNobody{0, 0, 0, 0, "", ""};

// The questions a host's status bar asks, a new area among them.
Seen ask(int32_t app) {
  Seen s;
  char text[300];
  s.level = WD_CURRENTLEVEL(app);
  s.orders = WD_ALLOWED(app, "ORDERS", -1, 0);
  // The final 1 makes this the reserved question: an Operator is expected to get 0 and a
  // Supervisor every right, with no access record for SALARIES in SetUp.
  s.reserved = WD_ALLOWED(app, "SALARIES", -1, 1);
  // The answer is dropped on purpose. SetUp does not register HOSTAREA, so a call that registered
  // it for nobody would show up as an extra name in image().
  WD_ALLOWED(app, "HOSTAREA", -1, 0);
  s.workgroup = WD_CURRENTWORKGROUP(app);
  WD_CURRENTLOGIN(app, text, sizeof text);
  // Copied out before WD_CURRENTNAME writes to the same buffer.
  s.login = std::string(clip(text));
  WD_CURRENTNAME(app, text, sizeof text);
  s.name = std::string(clip(text));
  return s;
}

using AccessKey = std::tuple<int16_t, int16_t, int16_t>;

// The file's names, access values and audit entries, to compare.
struct Image {
  // Each entry reads application:name:hash number, in the order the table is read, so a changed
  // order counts as a difference too.
  std::vector<std::string> names;
  // Keyed by application, operator number and hash number, so the order of the records in the file
  // does not matter.
  std::map<AccessKey, int32_t> access;
  // Only the number of entries is kept: an added entry is noticed, one rewritten in place is not.
  size_t log = 0;
  bool operator==(const Image&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Image& image) {
  out << "names:";
  for (const std::string& n : image.names) out << " " << n;
  out << "; access:";
  for (const auto& [k, v] : image.access)
    out << " (" << std::get<0>(k) << "," << std::get<1>(k) << "," << std::get<2>(k) << ")=" << v;
  return out << "; " << image.log << " log entries";
}

// Gives each test a security file with PAYROLL, two Supervisors and two Operators. Their
// workgroups all differ, so an answer taken from the wrong user's records shows.
class SessionRights : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    // Date and clock are pinned so that no run depends on the day or hour it is started.
    platform::overrides().date = 20261225;
    platform::overrides().clock = 9000000;
    create_security_file();
    sue = test::add_user(data, "sue", "Sue", "Shaw", "Sue-pw");
    ivy = test::add_user(data, "ivy", "Ivy", "Inman", "Ivy-pw");
    ann = test::add_user(data, "ann", "Ann", "Archer", "Ann-pw");
    bob = test::add_user(data, "bob", "Bob", "Baker", "Bob-pw");
    ASSERT_EQ(first_login_state(), kPayroll);
    AreaMiss miss;
    // Both areas are registered here, so later questions about ORDERS or INVOICES add no name, and
    // their numbers can key the access records below.
    orders = static_cast<int16_t>(find_or_register_area(kPayroll, "ORDERS", miss));
    invoices = static_cast<int16_t>(find_or_register_area(kPayroll, "INVOICES", miss));
    ASSERT_GT(orders, 0);
    ASSERT_GT(invoices, 0);
    struct {
      // Sue's ORDERS value of 1 stays hidden while she is a Supervisor, who is answered every
      // right; it comes out once warden-admin makes her an Operator.
      int16_t who;
      int32_t level, workgroup, orders;
    } rights[] = {{sue, kSupervisor, 1, 1}, {ivy, kSupervisor, 2, 0}, {ann, kOperator, 4, 5}, {bob, kOperator, 6, 3}};
    for (const auto& r : rights) {
      // Level and workgroup are kept in the same table as the area rights, under hash numbers of
      // their own, so each user gets three records here.
      test::set_access(data, kPayroll, r.who, kLevelHash, r.level);
      test::set_access(data, kPayroll, r.who, kWorkgroupHash, r.workgroup);
      test::set_access(data, kPayroll, r.who, orders, r.orders);
    }
    test::set_access(data, kPayroll, ann, invoices, 6);  // Bob has no record for it
  }

  // A failed ASSERT_EQ returns from this helper only; the calling test is marked as failed but
  // runs on.
  void logs_in(const char* login, const char* password) {
    // The typing is laid down before WD_LOGINOPT, because that call does not return until its
    // window has been dealt with.
    user.in("User Login").type("Login", login).type("Password", password).press("OK");
    ASSERT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll);
  }

  // Reads the tables back from the data directory on every call, so two images compare what is
  // stored, not what the library remembers.
  Image image() {
    Image out;
    for (const NameRecord& r : test::all_names(data))
      out.names.push_back(std::to_string(r.appnumber) + ":" + std::string(clip(store_scramble(field_text(r.name)))) +
                          ":" + std::to_string(r.hashnumber));
    for (const AccessRecord& r : test::all_access(data))
      out.access[{r.application, r.operator_number, r.hashnumber}] = r.access;
    out.log = test::all_log(data).size();
    return out;
  }

  // warden-admin, a process of its own, on the same data.
  void admin(const std::vector<std::string>& args, const std::optional<std::string>& input = std::nullopt) {
    // The program has ended when its status comes back, so its changes are in the file before the
    // next question. `input` is what it reads, such as the new password for add-user.
    const test::ProcessResult run = test::run_program(
        WARDEN_ADMIN_PATH, args, work, input,
        {{"WARDEN_SYSCONFDIR", temp.path() + "/etc"}, {"WARDEN_SYSDATADIR", temp.path() + "/sysdata"}});
    ASSERT_EQ(run.status, 0) << args[0] << ": " << run.err;
  }

  int16_t sue = 0, ivy = 0, ann = 0, bob = 0, orders = 0, invoices = 0;
};

// ---------------------------------------------------------------- before the password

TEST_F(SessionRights, NoCallButTheLoginItselfSeesASessionBeforeThePasswordIsChecked) {
  // `before` brings about the state the login starts from. It runs inside the loop, after the
  // library has been reset.
  struct Case {
    const char* what;
    std::function<void()> before;
  } cases[] = {
      {"the first login", [] {}},
      {"a login after a log-out", [&] {
         logs_in("sue", "Sue-pw");
         ASSERT_EQ(WD_LOGOUT(kPayroll), 0);
       }},
      {"a login over a running session", [&] { logs_in("sue", "Sue-pw"); }},
  };
  // From Ann's row in SetUp, where the workgroup (4) stands before ORDERS (5); here ORDERS comes
  // first.
  const Seen anns{kOperator, 5, 0, 4, "ann", "Ann Archer"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one data file, but no session or setting may carry over from the case
    // before.
    test::reset_library_state();
    reload_settings();
    ASSERT_EQ(first_login_state(), kPayroll);
    c.before();
    // Taken after before(), so that what its own logins and log-out leave in the file is not
    // counted against the login under test.
    const Image before = image();
    std::vector<Seen> seen;
    user.between([&] { seen.push_back(ask(kPayroll)); });
    // A mistyped password first: the box waits too.
    user.in("User Login").type("Login", "ann").type("Password", "wrong").press("OK");
    user.answer("Security", ui::kButtonOk);
    user.in("User Login").type("Login", "ann").type("Password", "Ann-pw").press("OK");
    EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll);
    // The handler refers to `seen`, which ends with this round of the loop, and it must not run
    // during later windows.
    user.between(nullptr);
    // Three waits at least: the first login window, the Security box after the wrong password, and
    // the login window again.
    ASSERT_GE(seen.size(), 3u) << "the host's handler ran at each wait and at the box";
    for (const Seen& s : seen) EXPECT_EQ(s, kNobody);
    // Compared before Ann is asked about, since ask() names a new area and may add to the file
    // once there is a session.
    EXPECT_EQ(image(), before) << "nothing was registered or recorded for nobody";
    EXPECT_EQ(ask(kPayroll), anns) << "once the login has succeeded, the session is Ann's";
  }
}

TEST_F(SessionRights, AFailedLoginLeavesNobodyAndWritesNothingForThem) {
  logs_in("sue", "Sue-pw");
  user.in("User Login").close();
  EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), 0);
  // Taken after the failed login, whose own entry is allowed; only the calls that follow must
  // leave the file alone.
  const Image before = image();
  // Auditing is switched on around the questions and off again before the comparison. Without it,
  // an unchanged log would prove nothing.
  WD_SECURITY(kPayroll, 3);
  WD_SECURITY(kPayroll, 7);
  EXPECT_EQ(ask(kPayroll), kNobody) << "Sue was logged out and nobody came in";
  WD_SECURITY(kPayroll, 4);
  WD_SECURITY(kPayroll, 8);
  EXPECT_EQ(image(), before);
  EXPECT_EQ(WD_LOGOUT(kPayroll), 0) << "the failed login's entry is there, at No Access";
}

// ---------------------------------------------------------------- refused logins

TEST_F(SessionRights, ALoginWithoutANameIsRefusedAndChangesNothing) {
  logs_in("sue", "Sue-pw");
  // Asked before the image is taken: ask() may register its new area for Sue now, so the same
  // questions in the loop add nothing.
  const Seen sues = ask(kPayroll);
  ASSERT_EQ(sues.level, kSupervisor);
  const Image before = image();
  // Three ways to give no name, each with other options, so the refusal must not depend on them.
  struct Case {
    const char* what;
    const char* name;
    int32_t length, options;
  } cases[] = {{"no text at all", nullptr, 0, 64}, {"blanks", "    ", -1, 0}, {"empty, without users", "", -1, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WD_LOGINOPT(c.name, c.length, c.options), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    // rfind with position 0 tests that the output starts with this text; more may follow it.
    EXPECT_EQ(err.rfind("Warden: WD_LOGINOPT was refused: the application's name is empty", 0), 0u) << err;
    EXPECT_EQ(image(), before) << "no application stored";
    EXPECT_EQ(ask(kPayroll), sues) << "Sue is still logged in";
  }
  EXPECT_EQ(WD_APPLICATIONNUMBER("", -1), 0);
  EXPECT_EQ(user.windows_seen().size(), 1u) << "only Sue's login showed a window";
}

// ---------------------------------------------------------------- no session, no writes

TEST_F(SessionRights, ACallForAnApplicationWithoutASessionReadsAndWritesNothing) {
  // For numbers beyond 16 bits somebody is logged in to PAYROLL, so a number cut to the stored
  // width would find a live session: 65537 - 65536 = 1 and -65535 + 65536 = 1. 32768 would turn
  // into -32768.
  struct Case {
    const char* what;
    int32_t app;
    std::function<void()> before;
  } cases[] = {
      {"a number never registered", 99, [] {}},
      {"PAYROLL, nobody logged in", kPayroll, [] {}},
      {"PAYROLL after a cancelled login", kPayroll, [&] {
         user.in("User Login").press("Cancel");
         EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), 0);
       }},
      {"65537, whose low 16 bits are PAYROLL's, Ann logged in to PAYROLL", 65537, [&] { logs_in("ann", "Ann-pw"); }},
      {"-65535, likewise", -65535, [&] { logs_in("ann", "Ann-pw"); }},
      {"32768, beyond the numbers stored", 32768, [&] { logs_in("sue", "Sue-pw"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::reset_library_state();
    reload_settings();
    ASSERT_EQ(first_login_state(), kPayroll);
    c.before();
    const Image before = image();
    // Counted after before(), whose login may have shown a window of its own.
    const size_t windows = user.windows_seen().size();
    ui.forget_boxes();
    // Refusals and uses audited: a check of nobody logs neither.
    WD_SECURITY(c.app, 3);
    WD_SECURITY(c.app, 7);
    EXPECT_EQ(ask(c.app), kNobody);
    // Ann holds 6 for INVOICES, so any of her rights leaking through a cut number would show here.
    EXPECT_EQ(WD_ALLOWED(c.app, "INVOICES", -1, 0), 0);
    WD_SETACCESS(c.app, "NEWAREA", -1, "Add", -1);
    WD_OPERATORBROWSE(c.app);
    testing::internal::CaptureStderr();
    // Bob has no INVOICES record and Ann has one, so a copy that went through would change the
    // image.
    WD_COPYACCESS(c.app, bob, ann);
    const std::string err = testing::internal::GetCapturedStderr();
    WD_SECURITY(c.app, 4);
    WD_SECURITY(c.app, 8);
    EXPECT_EQ(image(), before);
    EXPECT_EQ(user.windows_seen().size(), windows) << "no window for nobody";
    // The browse says what it says to anyone without access, and no more.
    ASSERT_EQ(ui.boxes().size(), 1u) << ui.boxes().front().text;
    EXPECT_EQ(ui.boxes()[0].text, "Your access to this part of the program has been restricted");
    // The range is judged before the session: 65537 gives "65537 is no application number", while
    // 99, which is in range, gives "application 99 has no session".
    const std::string why = c.app < 1 || c.app > 32767 ? std::to_string(c.app) + " is no application number"
                                                       : "application " + std::to_string(c.app) + " has no session";
    EXPECT_EQ(err.rfind("Warden: WD_COPYACCESS was refused: " + why, 0), 0u) << err;
  }
}

// Operator numbers are cut no more than application numbers.
TEST_F(SessionRights, ACopyNamingANumberBeyondTheStoredWidthIsRefused) {
  logs_in("sue", "Sue-pw");
  const Image before = image();
  // 65536 + bob has Bob's number in its low 16 bits, and 65536 + ann has Ann's. Cut to the stored
  // width, either pair would become the valid copy made after the loop.
  for (const auto& [target, source] : {std::pair<int32_t, int32_t>{65536 + bob, ann}, {bob, 65536 + ann}, {bob, -1}}) {
    SCOPED_TRACE(std::to_string(target) + " from " + std::to_string(source));
    testing::internal::CaptureStderr();
    WD_COPYACCESS(kPayroll, target, source);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("Warden: WD_COPYACCESS was refused: "), std::string::npos) << err;
    EXPECT_EQ(image(), before);
  }
  // Shows that the refusals come from the numbers: the same session and the same two users, uncut,
  // do copy Ann's 6 to Bob.
  WD_COPYACCESS(kPayroll, bob, ann);
  EXPECT_EQ(test::stored_access(data, kPayroll, bob, invoices), 6) << "a copy within the numbers goes through";
}

// The audit writer takes an entry whose session has no login code without
// handing memcpy a null pointer (the sanitizer build stops at that).
TEST_F(SessionRights, TheAuditWriterTakesAnEntryForAnApplicationWithoutASession) {
  open_log();
  audit_log(99, 0, kActionRefused, "X");
  // Closed before the table is read back through a handle of the test's own.
  close_log();
  const std::vector<LogRecord> log = test::all_log(data);
  // Asserted, not just expected, because the lines below index the first entry.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(clip(field_text(log[0].operatorcode)), "");
  EXPECT_EQ(log[0].application, 99);
  EXPECT_EQ(clip(field_text(log[0].description)), "X");
}

// ---------------------------------------------------------------- the file decides

TEST_F(SessionRights, ARunningSessionAnswersWhatTheFileHoldsAfterAnotherProcessChangedIt) {
  // One warden-admin command, its input if it reads any, and what the host must be told
  // afterwards, without a new login.
  struct Step {
    std::vector<std::string> admin;
    std::optional<std::string> input;
    Seen seen;
  };
  struct Case {
    const char* who;
    const char* password;
    Seen at_login;
    // Steps build on each other. Bob at No Access is still logged in, with ORDERS 0 and workgroup
    // 6; as Inquirer he gets his stored 3 back, so the level alone had withheld it. Only deleting
    // him leaves nobody.
    std::vector<Step> steps;
  } cases[] = {
      {"bob",
       "Bob-pw",
       {kOperator, 3, 0, 6, "bob", "Bob Baker"},
       {{{"set-level", "bob", "--app", "PAYROLL", "none"}, std::nullopt, {kNoAccess, 0, 0, 6, "bob", "Bob Baker"}},
        {{"set-level", "bob", "--app", "PAYROLL", "inquirer"}, std::nullopt, {kInquirer, 3, 0, 6, "bob", "Bob Baker"}},
        {{"delete-user", "bob"}, std::nullopt, kNobody},
        // A user added again under the login is somebody else: nobody is logged in.
        {{"add-user", "bob", "--first", "Bob", "--surname", "Baker", "--app", "PAYROLL", "--level", "operator"},
         "Bob-pw-2\n",
         kNobody}}},
      {"sue",
       "Sue-pw",
       {kSupervisor, kEveryRight, kEveryRight, 1, "sue", "Sue Shaw"},
       {{{"set-level", "sue", "--app", "PAYROLL", "operator"}, std::nullopt, {kOperator, 1, 0, 1, "sue", "Sue Shaw"}},
        {{"set-level", "sue", "--app", "PAYROLL", "supervisor"}, std::nullopt,
         {kSupervisor, kEveryRight, kEveryRight, 1, "sue", "Sue Shaw"}}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    logs_in(c.who, c.password);
    EXPECT_EQ(ask(kPayroll), c.at_login);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.admin[0] + " " + step.admin.back());
      admin(step.admin, step.input);
      EXPECT_EQ(ask(kPayroll), step.seen) << "the next calls answer what the file holds";
      // Asked twice, so an answer that is right only on the first call after the change fails.
      EXPECT_EQ(ask(kPayroll), step.seen);
    }
  }
}

}  // namespace
}  // namespace warden
