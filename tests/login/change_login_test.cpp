// Another user taking over a running application through the "Change User
// Login" window, driven like a person would.
#include <gtest/gtest.h>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "login/change_login.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "ui/window_request.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

// Puts a session for Ann in place, queues what is typed into the window, and then calls
// run_change_login, which blocks until a switch succeeds or the window is closed. A successful
// switch rewrites the session entry of the application and returns kResponseCompleted; a refusal
// shows a box and keeps the window open, so the script must close it. The tests then compare the
// session, the boxes and the stored records with what was there before.
constexpr int32_t kPayroll = 1;
constexpr const char* kNoAccessText = "You do not have access to this program area.";

class ChangeLogin : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    ann = test::add_user(data, "ANN", "Ann", "Archer", "S3cret");
    bob = test::add_user(data, "bob", "Bob", "Baker", "hunter2");
    carl = test::add_user(data, "carl", "Carl", "Cole", "Carl99");
    // One user for each outcome: Ann is the one being replaced, Bob has a valid password but no
    // access, and Carl can take over.
    test::set_access(data, kPayroll, ann, kLevelHash, kOperator);
    test::set_access(data, kPayroll, bob, kLevelHash, kNoAccess);
    test::set_access(data, kPayroll, carl, kLevelHash, kSupervisor);
    ASSERT_EQ(first_login_state(), kPayroll);
  }
  // Ann is logged in to PAYROLL, as the login leaves the session.
  void ann_is_logged_in(int32_t options = 0) {
    // Replaces an entry that an earlier round of a loop left, so a round after Carl's takeover
    // starts from Ann again.
    put_session({kPayroll, ann, kOperator, options, "ANN"});
  }
  // Queues one attempt; nothing is typed until run_change_login runs.
  void types(const std::string& login, const std::string& password) {
    user.in("Change User Login").type("Login", login).type("Password", password).press("OK");
  }
  // Also checks response, so the test must store the window's result there first; the initial
  // kResponseNone would fail.
  void expect_ann_still_logged_in() {
    const Session* session = find_session(kPayroll);
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->operator_number, ann);
    EXPECT_EQ(session->level, kOperator);
    EXPECT_EQ(session->login, "ANN");
    EXPECT_EQ(response, ui::kResponseCancelled);
  }
  int16_t ann = 0, bob = 0, carl = 0;
  int32_t response = ui::kResponseNone;  // what the window last returned
};

TEST_F(ChangeLogin, CarlTakesOverAndTheAuditTrailNamesHim) {
  ann_is_logged_in();
  // The login is typed in another case than it is stored in, while the password is exact.
  types("CARL", "Carl99");
  response = run_change_login(kPayroll);

  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(response, ui::kResponseCompleted);
  EXPECT_EQ(warden::current_level(kPayroll), kSupervisor);
  // The session takes the login as stored, "carl", and not as typed, "CARL".
  EXPECT_EQ(clip(warden::current_login(kPayroll)), "carl");
  EXPECT_EQ(operators_table.usage, 0) << "the window gives its use of the Operators table back";

  // The allowed() call between use_on and use_off is what writes the single audit entry examined
  // below.
  warden::security(kPayroll, warden::audit_codes::use_on);
  warden::allowed(kPayroll, "ORDERS");
  warden::security(kPayroll, warden::audit_codes::use_off);
  const auto log = test::all_log(data);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(clip(field_text(log[0].operatorcode)), "carl") << "entries carry the new user's login";
}

// A login typed or pasted with a control character, or bytes that are not
// UTF-8, is no login: refused with a box saying so, even where the sqlite3
// shell stored such a login, and the session stays as it was.
TEST_F(ChangeLogin, ALoginThatIsNotTextIsRefused) {
  // This user has a matching password and Supervisor level, so for the first case nothing but the
  // tab in the login can be the reason for the refusal.
  const int16_t tab = test::add_user(data, "d\tn", "Dan", "Tab", "Dan99");
  test::set_access(data, kPayroll, tab, kLevelHash, kSupervisor);
  // The first two hold control characters, a tab and an escape. In the third, byte E1 opens a
  // three-byte UTF-8 sequence, but the plain letter r follows where a continuation byte is needed.
  for (const char* typed : {"d\tn", "carl\x1b", "c\xe1rl"}) {
    SCOPED_TRACE(typed);
    // The count of one box below is per round, so the boxes of the round before must go.
    ui.forget_boxes();
    ann_is_logged_in();
    types(typed, "Dan99");
    user.answer("Not Text", ui::kButtonOk);
    user.in("Change User Login")
        .look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find("Login")); })
        .close();
    response = run_change_login(kPayroll);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_NE(ui.boxes()[0].text.find("The Login holds "), std::string::npos) << ui.boxes()[0].text;
    expect_ann_still_logged_in();
  }
}

TEST_F(ChangeLogin, WhoMaySwitch) {
  // A null refusal marks a row where the switch succeeds; the expected user and level are read in
  // that case alone. The option lets "CARL99" match "Carl99" but does not excuse the wrong digit
  // in "Carl98". Bob's row gets the access text and not "Invalid Login", because his login and
  // password do fit.
  struct Row {
    const char* login;
    const char* password;
    int32_t options;
    const char* refusal;
    int16_t expected_user;
    int32_t expected_level;
  } rows[] = {
      {"carl", "Carl99", 0, nullptr, carl, kSupervisor},
      {"Carl", "CARL99", warden::login_options::ignore_password_case, nullptr, carl, kSupervisor},
      {"carl", "CARL99", 0, "Invalid Login", 0, 0},
      {"carl", "Carl98", warden::login_options::ignore_password_case, "Invalid Login", 0, 0},
      {"nobody", "Carl99", 0, "Invalid Login", 0, 0},
      {"", "", 0, "Invalid Login", 0, 0},
      {"bob", "hunter2", 0, kNoAccessText, 0, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.login) + "/" + row.password + " options " + std::to_string(row.options));
    ann_is_logged_in(row.options);
    ui.forget_boxes();
    types(row.login, row.password);
    // After a refusal the window is still open and needs further steps. After a success it has
    // closed by itself, so nothing more is queued.
    if (row.refusal) {
      user.answer("Security", ui::kButtonOk);
      // The window starts again empty, on the Login entry.
      user.in("Change User Login").look([](const ui::Window& window) {
        EXPECT_EQ(window.text(window.find("Login")), "");
        EXPECT_EQ(window.text(window.find("Password")), "");
        EXPECT_EQ(window.focused(), window.find("Login"));
      }).close();
    }
    response = run_change_login(kPayroll);
    if (row.refusal) {
      ASSERT_EQ(ui.boxes().size(), 1u);
      EXPECT_EQ(ui.boxes()[0].caption, "Security");
      EXPECT_EQ(ui.boxes()[0].text, row.refusal);
      EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::Exclamation);
      expect_ann_still_logged_in();
    } else {
      EXPECT_TRUE(ui.boxes().empty());
      EXPECT_EQ(find_session(kPayroll)->operator_number, row.expected_user);
      EXPECT_EQ(find_session(kPayroll)->level, row.expected_level);
      // The options come from Ann's session and carry over to whoever replaces her.
      EXPECT_EQ(find_session(kPayroll)->options, row.options) << "the login options stay";
    }
  }
}

TEST_F(ChangeLogin, TheLevelIsLookedUpAgainAtEverySwitch) {
  struct Row {
    const char* login;
    const char* password;
    int32_t level_now;
  } rows[] = {
      {"ann", "S3cret", kInquirer},  // the same user, lowered since she logged in
      {"carl", "Carl99", kInquirer},  // lowered from Supervisor
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.login);
    // The session is given kOperator before the stored level is lowered, so kInquirer can come
    // from nowhere but a new lookup.
    ann_is_logged_in();
    // The first letter of the login tells the two rows apart: 'a' is Ann, otherwise Carl.
    test::set_access(data, kPayroll, row.login[0] == 'a' ? ann : carl, kLevelHash, row.level_now);
    types(row.login, row.password);
    response = run_change_login(kPayroll);
    EXPECT_EQ(warden::current_level(kPayroll), row.level_now);
    EXPECT_EQ(response, ui::kResponseCompleted);
  }
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(ChangeLogin, ClosingTheWindowKeepsTheUser) {
  ann_is_logged_in();
  // Sets nothing but the size; the typeface the window shows then comes from the default, Arial.
  warden::set_default_font({.size = 12});
  user.in("Change User Login").look([](const ui::Window& window) {
    EXPECT_EQ(window.focused(), window.find("Login"));
    // find() gives 0 for a label no control has, as controls are numbered from 1.
    EXPECT_EQ(window.find("Cancel"), 0) << "the window is left by closing it";
    EXPECT_EQ(window.font(), (ui::Font{"Arial", 12, 0, 0}));
    EXPECT_EQ(window.control(window.find("OK")).font, window.font());
    // Control 1 is hidden in the compatibility build and visible otherwise.
    EXPECT_EQ(window.control(1).visible, !compatibility_build) << "the logo's About region";
  }).close();
  response = run_change_login(kPayroll);
  expect_ann_still_logged_in();
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(operators_table.usage, 0);
}

TEST_F(ChangeLogin, WithoutASessionNobodyCanSwitch) {
  // Carl mistypes his password, then types it right.
  types("carl", "wrong");
  user.answer("Security", ui::kButtonOk);
  types("carl", "Carl99");
  user.answer("Security", ui::kButtonOk);
  user.in("Change User Login").close();
  // Counted before the run, so that a level record made during the refused attempts would show.
  const size_t access_records = test::all_access(data).size();

  response = run_change_login(kPayroll);

  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[0].text, "Invalid Login");
  EXPECT_EQ(ui.boxes()[1].text, kNoAccessText);
  EXPECT_EQ(find_session(kPayroll), nullptr) << "no session entry is made";
  EXPECT_EQ(test::all_access(data).size(), access_records) << "nor any level record";
  EXPECT_EQ(response, ui::kResponseCancelled);
}

}  // namespace
}  // namespace warden
