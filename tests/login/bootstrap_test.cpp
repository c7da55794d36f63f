// The first login of an application nobody may use yet: the bootstrap
// questions, the "List of Users" pick list and the user form, up to the
// first Supervisor logging in.
#include <gtest/gtest.h>

#include <map>

#include "access/access.h"
#include "common/text.h"
#include "login/pick_operator.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/tamper.h"
#include "ui/window_request.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

// Drives the blocking windows by script: a test first queues what the user will do through user,
// then makes one call that runs until the script has ended the window. The PickOperator tests call
// run_pick_operator directly on a file with three people, while the Bootstrap tests go through
// warden::login and so also meet the questions, the form and the login window. Results are checked
// from two sides: the returned response or application number, and the level records read back
// from the data directory. Steps queued after the blocking call would come too late, so the order
// of script and call matters.
constexpr int32_t kPayroll = 1;  // the first application registered in a new file
constexpr int kList = 1;         // the pick list's list control

constexpr const char* kGrant =
    "No users exist for this Application / Security Area. Do you want to grant access to an "
    "existing user ?";
constexpr const char* kAdd =
    "No users exist for this Application / Security Area. Do you want to add a new user ?";

using test::add_person;

// Operator number -> level, for every level record of the application.
std::map<int16_t, int32_t> levels(const std::string& data, int16_t application) {
  // The map holds one level per operator, so a second level record for the same operator would
  // overwrite the first here and not show up as an extra entry.
  std::map<int16_t, int32_t> out;
  // Records of other applications, and records whose hash is not kLevelHash, are left out.
  for (const AccessRecord& r : test::all_access(data))
    if (r.application == application && r.hashnumber == kLevelHash) out[r.operator_number] = r.access;
  return out;
}

std::vector<std::string> surnames(const ui::Window& window) {
  std::vector<std::string> out;
  // Column 1 is the surname, as the header check below shows. at() throws on a row that is too
  // short instead of reading past it.
  for (const auto& row : window.control(kList).rows) out.push_back(row.at(1));
  return out;
}

std::string highlighted(const ui::Window& window) {
  const ui::ControlState& list = window.control(kList);
  // list.value counts rows from 1, so value 2 with three rows gives rows[1], "Baker". With no row
  // highlighted, or an empty list, the result is an empty string and not an out-of-range read.
  if (list.value < 1 || list.value > static_cast<int>(list.rows.size())) return "";
  return list.rows[list.value - 1].at(1);
}

// For AlertKey events value carries the typed character; scroll events leave it 0.
ui::Event on_list(ui::EventKind kind, int32_t value = 0) { return ui::Event{kind, kList, value}; }

// ---------------------------------------------------------------- the pick list

class PickOperator : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    ann = add_person(data, "ann", "Ann", "Archer");
    bob = add_person(data, "bob", "Bob", "Baker");
    sam = add_person(data, "sam", "Sam", "Smith");
    // The three people start differently: Ann has a level, Bob has a record saying No Access, and
    // Sam has no level record at all. Select has to cope with each of them.
    test::set_access(data, kPayroll, ann, kLevelHash, kOperator);
    test::set_access(data, kPayroll, bob, kLevelHash, kNoAccess);
    // The tests use kPayroll as the application number, so a different number here fails the
    // set-up and the test body is not run.
    ASSERT_EQ(first_login_state(), kPayroll);
  }
  // Blocks until the queued steps select, cancel or close, and returns the window's response.
  int32_t pick() {
    return run_pick_operator(kPayroll);
  }
  int16_t ann = 0, bob = 0, sam = 0;
};

TEST_F(PickOperator, SelectMakesTheHighlightedUserSupervisorWhateverHeHadBefore) {
  user.in("List of Users")
      .look([](const ui::Window& w) {
        EXPECT_EQ(w.control(kList).headers, (std::vector<std::string>{"First Name", "Surname"}));
        EXPECT_EQ(surnames(w), (std::vector<std::string>{"Archer", "Baker", "Smith"}));
        EXPECT_EQ(highlighted(w), "Archer") << "an empty record buffer starts at the top";
        EXPECT_EQ(w.focused(), kList);
        // The hint is looked for by its text among the controls numbered from 1, so the test does
        // not depend on which control shows it.
        bool hint = false;
        for (int n = 1; n <= w.control_count(); ++n)
          hint |= w.text(n) == "Selected user will get Supervisor status";
        EXPECT_TRUE(hint);
      })
      .expect_enabled("Select")
      .expect_enabled("Cancel");
  // The scroll is sent in a step of its own, and the next step looks at where the highlight went
  // before pressing Select.
  user.in("List of Users").send(on_list(ui::EventKind::ScrollDown));
  user.in("List of Users")
      .look([](const ui::Window& w) { EXPECT_EQ(highlighted(w), "Baker"); })
      .press("Select");
  EXPECT_EQ(pick(), ui::kResponseCompleted);
  // Sam is missing from the map: showing him in the list makes no level record for him.
  EXPECT_EQ(levels(data, kPayroll), (std::map<int16_t, int32_t>{{ann, kOperator}, {bob, kSupervisor}}))
      << "Bob had No Access";
  EXPECT_EQ(operators_table.usage, 0) << "the list gives its use of the Operators table back";

  // Sam has no record for the application at all: it is made.
  user.in("List of Users").send(on_list(ui::EventKind::ScrollBottom));
  user.in("List of Users")
      .look([](const ui::Window& w) { EXPECT_EQ(highlighted(w), "Smith"); })
      .press("Select");
  EXPECT_EQ(pick(), ui::kResponseCompleted);
  // Bob stays Supervisor after Sam is picked: a pick raises one user and leaves the others' levels
  // alone.
  EXPECT_EQ(levels(data, kPayroll),
            (std::map<int16_t, int32_t>{{ann, kOperator}, {bob, kSupervisor}, {sam, kSupervisor}}));
}

// Tom adds a surname after Smith. 'R' has no surname of its own and goes on to Smith, 'z' lies
// past them all and stops at the last row, and '0' sorts before the letters and gives the first.
// The blank follows 'R' in the table and leaves the highlight on Smith, where a search would have
// gone to Archer.
TEST_F(PickOperator, ATypedInitialMovesToTheFirstSurnameNotBeforeIt) {
  add_person(data, "tom", "Tom", "Taylor");
  struct Case {
    char typed;
    const char* highlighted;
  } cases[] = {{'S', "Smith"}, {'B', "Baker"},  {'R', "Smith"},
               {' ', "Smith"}, {'z', "Taylor"}, {'0', "Archer"}};
  user.in("List of Users").send(on_list(ui::EventKind::ScrollDown));
  for (const Case& c : cases) {
    user.in("List of Users").send(on_list(ui::EventKind::AlertKey, c.typed));
    // The lambda keeps its own copy of the case because it runs later, inside pick(), when this
    // loop is over.
    user.in("List of Users").look([c](const ui::Window& w) {
      EXPECT_EQ(highlighted(w), c.highlighted) << "after typing '" << c.typed << "'";
      // Typing moves the highlight but does not filter the list.
      EXPECT_EQ(surnames(w), (std::vector<std::string>{"Archer", "Baker", "Smith", "Taylor"}));
    });
  }
  user.in("List of Users").press("Cancel");
  // Queued steps have not run yet, so this is still the state before the window opens.
  const auto before = levels(data, kPayroll);
  EXPECT_EQ(pick(), ui::kResponseCancelled);
  EXPECT_EQ(levels(data, kPayroll), before);
}

TEST_F(PickOperator, CancelClosingAndADoubleClickPickNobody) {
  const auto before = levels(data, kPayroll);
  user.in("List of Users").press("Cancel");
  EXPECT_EQ(pick(), ui::kResponseCancelled);
  user.in("List of Users").close();
  EXPECT_EQ(pick(), ui::kResponseCancelled);
  // A double click and a right click are reported but do nothing.
  user.in("List of Users")
      .send(ui::Event{ui::EventKind::AlertKey, kList, 0, ui::Key::DoubleClick})
      .send(on_list(ui::EventKind::RightClick));
  // Reaching this step shows that the double click did not end the window, and the highlight has
  // not moved.
  user.in("List of Users")
      .look([](const ui::Window& w) { EXPECT_EQ(highlighted(w), "Archer"); })
      .press("Cancel");
  EXPECT_EQ(pick(), ui::kResponseCancelled);
  EXPECT_EQ(levels(data, kPayroll), before);
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(PickOperator, SelectGivesNobodyAccessWhoIsNotThere) {
  // Bob is deleted by another station while he is highlighted.
  user.in("List of Users").send(on_list(ui::EventKind::ScrollDown));
  user.in("List of Users")
      .look([this](const ui::Window& w) {
        ASSERT_EQ(highlighted(w), "Baker");
        // Removes Bob's operator row behind the window's back. His level record stays, which is
        // why he still appears with No Access in the levels checked below.
        test::sqlite3_exec_on(ward_db(), "DELETE FROM ope WHERE number = " + std::to_string(bob));
      })
      .press("Select");
  // The refused Select leaves the window open with a fresh list. The highlight lands on Smith, the
  // next surname after the missing Baker.
  user.in("List of Users").look([](const ui::Window& w) {
    EXPECT_EQ(surnames(w), (std::vector<std::string>{"Archer", "Smith"})) << "the list shows who is there";
    EXPECT_EQ(highlighted(w), "Smith");
  });
  user.in("List of Users").press("Select");
  EXPECT_EQ(pick(), ui::kResponseCompleted);
  EXPECT_EQ(levels(data, kPayroll),
            (std::map<int16_t, int32_t>{{ann, kOperator}, {bob, kNoAccess}, {sam, kSupervisor}}));

  // Nobody at all: Select does nothing.
  test::sqlite3_exec_on(ward_db(), "DELETE FROM ope");
  // With an empty list Select does not end the window either, so the script still needs a Cancel.
  user.in("List of Users").press("Select");
  user.in("List of Users")
      .look([](const ui::Window& w) { EXPECT_TRUE(w.control(kList).rows.empty()); })
      .press("Cancel");
  EXPECT_EQ(pick(), ui::kResponseCancelled);
  // The level records of Ann, Bob and Sam outlive their operator rows, and the empty pick added
  // none.
  EXPECT_EQ(levels(data, kPayroll).size(), 3u);
}

// ---------------------------------------------------------------- the bootstrap

class Bootstrap : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    // The file starts without people. Tests add those they need before the login, because whether
    // there is anybody to grant access to decides which question comes first.
    create_security_file();
  }
  void asked(const std::vector<std::string>& questions) {
    // Stops here on a wrong count, so the loop does not index past the boxes. The ASSERT leaves
    // this helper but not the calling test.
    ASSERT_EQ(ui.boxes().size(), questions.size());
    for (size_t i = 0; i < questions.size(); ++i) {
      const ui::MessageBox& box = ui.boxes()[i];
      EXPECT_EQ(box.caption, "Security");
      EXPECT_EQ(box.text, questions[i]);
      EXPECT_EQ(box.icon, ui::Icon::Question);
      EXPECT_EQ(box.buttons, ui::kButtonYes | ui::kButtonNo);
      EXPECT_EQ(box.default_button, ui::kButtonYes);
    }
  }
  // The form's label "Login " ends in a blank, unlike the "Login" entry of the "User Login"
  // window.
  void fills_in_form(const std::string& first, const std::string& last, const std::string& login) {
    user.in("Update Users - PAYROLL")
        .look([this](const ui::Window&) {
          // Guards the front() call below, which needs at least one open window.
          ASSERT_FALSE(ui.open_windows().empty());
          EXPECT_EQ(ui.open_windows().front()->caption(), "Security Manager") << "open behind the form";
        })
        .type("First Name", first)
        .type("Surname", last)
        .type("Login ", login)
        .press("OK");
  }
};

TEST_F(Bootstrap, FromAnEmptyFileToAFirstSupervisorWhoLogsInWithHisLoginCode) {
  user.answer("Security", ui::kButtonYes);
  fills_in_form("Sue", "Shaw", "sue");
  // The form was given no password, and the login code is accepted in its place.
  user.in("User Login").type("Login", "sue").type("Password", "sue").press("OK");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  asked({kAdd});  // nobody to grant access to: the first question is skipped
  EXPECT_EQ(warden::current_level(kPayroll), kSupervisor);
  EXPECT_EQ(clip(warden::current_login(kPayroll)), "sue");
  // The answered question box is not counted among the windows seen.
  EXPECT_EQ(user.windows_seen(), (std::vector<std::string>{"Update Users - PAYROLL", "User Login"}));
  EXPECT_TRUE(ui.open_windows().empty()) << "the Security Manager window is closed";
}

TEST_F(Bootstrap, ACancelledFormAsksAgainAndNoEndsTheLoginWithNobody) {
  user.answer("Security", ui::kButtonYes);
  user.in("Update Users - PAYROLL").press("Cancel");
  user.answer("Security", ui::kButtonNo);
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  // The cancelled form stored nobody, so the second round again skips the grant question.
  asked({kAdd, kAdd});
  EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
  EXPECT_TRUE(test::all_log(data).empty());
  EXPECT_TRUE(ui.open_windows().empty());
}

TEST_F(Bootstrap, UsersOfOtherApplicationsAreOfferedFirstAndNoTwiceEndsWithNobody) {
  const int16_t ann = add_person(data, "ann", "Ann", "Archer");
  // A Supervisor of application 9 does not count as a user of PAYROLL, but makes Ann somebody
  // access could be granted to.
  test::set_access(data, 9, ann, kLevelHash, kSupervisor);  // another application's
  user.answer("Security", ui::kButtonNo).answer("Security", ui::kButtonNo);
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  asked({kGrant, kAdd});
  EXPECT_TRUE(user.windows_seen().empty());
  EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
  // Ann was not picked, yet she now has a No Access record for PAYROLL: the login makes one for an
  // operator who lacks it. The pick list alone did not do so for Sam above.
  EXPECT_EQ(levels(data, kPayroll), (std::map<int16_t, int32_t>{{ann, kNoAccess}}));
}

TEST_F(Bootstrap, APickedUserBecomesSupervisorAndLogsInWithHisOwnPassword) {
  const int16_t ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
  const int16_t zed = add_person(data, "zed", "Zed", "Young");
  // A level record that says No Access does not count as a user: the bootstrap questions still
  // come.
  test::set_access(data, kPayroll, ann, kLevelHash, kNoAccess);
  // A cancelled pick list leads back to the questions.
  user.answer("Security", ui::kButtonYes);
  user.in("List of Users").press("Cancel");
  user.answer("Security", ui::kButtonYes);
  user.in("List of Users").send(on_list(ui::EventKind::AlertKey, 'A'));
  user.in("List of Users")
      .look([](const ui::Window& w) { EXPECT_EQ(highlighted(w), "Archer"); })
      .press("Select");
  user.in("User Login").type("Login", "ann").type("Password", "S3cret").press("OK");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  // The cancelled list changed nothing, so the same question returns, and a Yes to it leads to the
  // list again.
  asked({kGrant, kGrant});
  EXPECT_EQ(warden::current_level(kPayroll), kSupervisor);
  EXPECT_EQ(clip(warden::current_login(kPayroll)), "ann");
  // Zed got his No Access record from the login, as no test step set one.
  EXPECT_EQ(levels(data, kPayroll), (std::map<int16_t, int32_t>{{ann, kSupervisor}, {zed, kNoAccess}}));
}

}  // namespace
}  // namespace warden
