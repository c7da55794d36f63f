// The "Set User Access" window: a Supervisor switches the rights of one
// program area for the users with the Operator level, cell by cell.
#include "access/set_access.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>

#include "access/access.h"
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

// Drives the window through a scripted person and compares what its list showed with the access
// values and audit entries in the store. A test queues steps; each time the window waits, the
// driver first records the list, then runs one step, which may alter the list control and returns
// an event. So n steps give n + 1 snapshots, and seen[n] shows the effect of step n. The fixture
// creates the security file, puts a Supervisor's session in place and installs the driver before a
// test body runs.
constexpr int32_t kPayroll = 1;
constexpr int kList = 1, kOk = 2;
// List columns: 1 the operator name, 2 to 9 access 1 to 8.
constexpr int kName = 1;
// Access k is bit k - 1 of the stored value, so access 3 is bit value 4 and stands in column 4.
// Row vectors count from 0, so that cell is row[3].
constexpr int access_column(int k) { return k + 1; }

using Row = std::vector<std::string>;

using test::add_person;

// What the person saw when the window waited.
struct Seen {
  std::vector<std::string> headers;
  std::vector<Row> rows;
  int selected = 0;
};

// A person at the window: each step acts on the list (clicking a cell sets
// the column the list reports as last clicked); with no steps left he
// presses Ok.
class AccessPerson final : public ui::headless::Driver {
 public:
  using Step = std::function<ui::Event(ui::Window&)>;
  std::deque<Step> steps;
  std::vector<Seen> seen;  // seen[0]: as the window opened

  // The snapshot comes before the step, so a step's result is visible only in the next one. Once
  // the steps run out, Ok ends the window, so a script needs no closing step.
  ui::Event next(ui::Window& window) override {
    const ui::ControlState& list = window.control(kList);
    seen.push_back(Seen{list.headers, list.rows, list.value});
    if (steps.empty()) return ui::Event{ui::EventKind::Accepted, kOk};
    // Moved into a local first, because pop_front destroys the queued element before the step
    // runs.
    Step step = std::move(steps.front());
    steps.pop_front();
    return step(window);
  }
  // Message boxes take their default button, so a script needs no step for them; tests read the
  // texts from ui.boxes().
  int32_t answer(const ui::MessageBox& box) override { return box.default_button; }
};

// A single click on a cell: the highlight moves there and the column is noted.
AccessPerson::Step click(int row, int column) {
  // Captures by copy, since the step runs long after this function has returned.
  return [=](ui::Window& w) {
    w.control(kList).value = row;
    w.control(kList).column = column;
    return ui::Event{ui::EventKind::NewSelection, kList, row};
  };
}
AccessPerson::Step double_click(int row, int column) {
  return [=](ui::Window& w) {
    w.control(kList).value = row;
    w.control(kList).column = column;
    // The event names no row or column: the window has to take them from the list control set just
    // above.
    return ui::Event{ui::EventKind::AlertKey, kList, 0, ui::Key::DoubleClick};
  };
}
AccessPerson::Step key(ui::Key k) {
  // Leaves the highlight and the column alone, so the key acts on whatever earlier steps left
  // there.
  return [=](ui::Window&) { return ui::Event{ui::EventKind::AlertKey, kList, 0, k}; };
}
// Something done elsewhere (another station) before the person looks again.
AccessPerson::Step meanwhile(std::function<void()> elsewhere) {
  // The timer event makes the window wait again without any input from the person, so the change
  // elsewhere gets a snapshot of its own.
  return [=](ui::Window&) {
    elsewhere();
    return ui::Event{ui::EventKind::Timer};
  };
}

class SetAccess : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    sue = add_person(data, "sue", "Sue", "Shaw");
    // A level is an access record like the rights of an area, only under the reserved number
    // kLevelHash, so the same helper writes both.
    test::set_access(data, kPayroll, sue, kLevelHash, kSupervisor);
    ASSERT_EQ(first_login_state(), kPayroll);
    // Sue, a Supervisor of PAYROLL, is logged in.
    put_session(Session{kPayroll, sue, kSupervisor, 0, "SUE"});
    // The driver is installed by address. Tests that need a fresh person assign to this member,
    // which keeps the address valid.
    ui.set_driver(&person);
  }
  void TearDown() override {
    // Without this check, steps queued after an early close would be skipped unnoticed.
    EXPECT_TRUE(person.steps.empty()) << "the window closed before every step was done";
    WardenTest::TearDown();
  }
  // An Operator of PAYROLL with `value` in the area (when given).
  int16_t add_operator(const std::string& login, const std::string& first, const std::string& last,
                       std::optional<int32_t> value = std::nullopt) {
    const int16_t number = add_person(data, login, first, last);
    test::set_access(data, kPayroll, number, kLevelHash, kOperator);
    // Without a value no record is written for the area, which differs from a stored 0. If ORDERS
    // is not registered yet, area() predicts its number, so a test must not register another name
    // in between.
    if (value) test::set_access(data, kPayroll, number, area(), *value);
    return number;
  }
  // The hash number ORDERS has or will get: the next Names record.
  int16_t area() {
    // Names are stored scrambled and cut to the field width, so the search key is treated the same
    // way. Hash number 0 marks an application's own record, not an area.
    for (const NameRecord& n : test::all_names(data))
      if (n.hashnumber != 0 && same_text(field_text(n.name), store_scramble("ORDERS").substr(0, kNameWidth)))
        return n.hashnumber;
    return static_cast<int16_t>(test::all_names(data).size() + 1);
  }
  // An empty result means there is no record at all; 0 means a record without rights.
  std::optional<int32_t> value_of(int16_t number) {
    return test::stored_access(data, kPayroll, number, area());
  }
  // The default titles use accesses 1 to 3 and leave 4 to 8 without a title. The area is passed as
  // "Orders", while area() looks for ORDERS.
  void set_access(std::string_view titles = "Add|Edit|Delete") { run_set_access(kPayroll, "Orders", titles); }

  AccessPerson person;
  int16_t sue = 0;
};

// Builds the nine headers to expect: an empty one for the name column, the titles padded to six,
// and blanks up to access 8.
std::vector<std::string> headers_for(std::vector<std::string> titles) {
  std::vector<std::string> out{""};
  for (std::string& t : titles) out.push_back(padded(t, 6));
  out.resize(9, "      ");
  return out;
}

// Ann's 5 is 1 + 4, so accesses 1 and 3 show Yes. Eve has no value for the area and gets her
// initial access, of whose three lowest bits only bit value 2 is set: No, Yes, No.
TEST_F(SetAccess, OnlyOperatorLevelUsersAreListedWithTheRightsOfTheArea) {
  const int16_t ann = add_operator("ann", "Ann", "Archer", 5);
  const int16_t bob = add_person(data, "bob", "Bob", "Baker");
  test::set_access(data, kPayroll, bob, kLevelHash, kInquirer);
  const int16_t dan = add_person(data, "dan", "Dan", "Dunn");
  test::set_access(data, kPayroll, dan, kLevelHash, kNoAccess);
  // Eve has no level record: the Operator level she derives from her initial access counts.
  const int16_t eve = add_person(data, "eve", "Eve", "Evans");
  test::set_access(data, kPayroll, eve, kInitialAccessHash, kOperator);
  const int16_t fay = add_person(data, "fay", "Fay", "Ford");  // nothing at all: No Access
  // Predicted before the window runs, so the later comparison proves that registering used this
  // number.
  const int16_t orders = area();

  set_access();
  ASSERT_EQ(person.seen.size(), 1u);
  EXPECT_EQ(person.seen[0].headers, headers_for({"Add", "Edit", "Delete"}));
  EXPECT_EQ(person.seen[0].rows, (std::vector<Row>{{"Ann Archer", "Yes", "No", "Yes", "", "", "", "", ""},
                                                   {"Eve Evans", "No", "Yes", "No", "", "", "", "", ""}}));
  EXPECT_EQ(person.seen[0].selected, 1);
  EXPECT_EQ(area(), orders) << "the area was registered with the next number";
  EXPECT_EQ(value_of(ann), 5);
  EXPECT_EQ(value_of(eve), kOperator) << "created from her initial access";
  EXPECT_FALSE(value_of(bob)) << "users who are not listed get no record for the area";
  EXPECT_FALSE(value_of(fay));
  // Opening the window also stores the level of users who had no level record, even of Fay, who is
  // not listed.
  EXPECT_EQ(test::stored_access(data, kPayroll, eve, kLevelHash), kOperator);
  EXPECT_EQ(test::stored_access(data, kPayroll, fay, kLevelHash), kNoAccess);
  EXPECT_TRUE(ui.boxes().empty()) << "a new area is registered without a word";
  // The window must give back its use of the Operators table when it closes.
  EXPECT_EQ(operators_table.usage, 0);

  // The second call finds the area under the same number.
  const size_t names = test::all_names(data).size();
  set_access();
  EXPECT_EQ(test::all_names(data).size(), names);
  EXPECT_EQ(area(), orders);
}

// An empty title between or after bars still takes a column: in "Add||Del", Del stays access 3.
// Titles past the eighth are dropped. A titled column shows Yes or No, one beyond the titles stays
// blank. The ü takes two bytes, so "Prüfu" already fills six.
TEST_F(SetAccess, TheTitlesNameUpToEightColumnsOfSixCharacters) {
  struct Case {
    const char* titles;
    std::vector<std::string> headers;
    Row cells;  // Ann's eight access cells; her value is 3
  } cases[] = {
      {"Add|Edit|Delete", {"Add", "Edit", "Delete"}, {"Yes", "Yes", "No", "", "", "", "", ""}},
      {"", {""}, {"Yes", "", "", "", "", "", "", ""}},
      {"Authorise", {"Author"}, {"Yes", "", "", "", "", "", "", ""}},
      {"Add||Del", {"Add", "", "Del"}, {"Yes", "Yes", "No", "", "", "", "", ""}},
      {"Add|", {"Add", ""}, {"Yes", "Yes", "", "", "", "", "", ""}},
      {"1|2|3|4|5|6|7|8|9|10",
       {"1", "2", "3", "4", "5", "6", "7", "8"},
       {"Yes", "Yes", "No", "No", "No", "No", "No", "No"}},
      {"Prüfung", {"Prüfu"}, {"Yes", "", "", "", "", "", "", ""}},  // not cut inside a letter
  };
  add_operator("ann", "Ann", "Archer", 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.titles);
    // Empties the snapshots of the previous case, so seen[0] belongs to this one.
    person = AccessPerson{};
    set_access(c.titles);
    ASSERT_EQ(person.seen.size(), 1u);
    EXPECT_EQ(person.seen[0].headers, headers_for(c.headers));
    ASSERT_EQ(person.seen[0].rows.size(), 1u);
    EXPECT_EQ(Row(person.seen[0].rows[0].begin() + 1, person.seen[0].rows[0].end()), c.cells);
  }
}

// Each double click flips bit value 2: 5 becomes 7, then 5 again. The value ends as it began, so
// only the log shows that two changes took place.
TEST_F(SetAccess, TwoDoubleClicksOnACellRestoreTheValueAndAreBothLogged) {
  const int16_t ann = add_operator("ann", "Ann", "Archer", 5);
  const int16_t bob = add_operator("bob", "Bob", "Baker", 0);
  warden::security(kPayroll, warden::audit_codes::checks_on);
  person.steps = {double_click(1, access_column(2)), double_click(1, access_column(2))};
  set_access();
  ASSERT_EQ(person.seen.size(), 3u);
  EXPECT_EQ(person.seen[1].rows[0], (Row{"Ann Archer", "Yes", "Yes", "Yes", "", "", "", "", ""}));
  EXPECT_EQ(person.seen[2].rows[0], (Row{"Ann Archer", "Yes", "No", "Yes", "", "", "", "", ""}));
  EXPECT_EQ(person.seen[2].selected, 1);
  EXPECT_EQ(value_of(ann), 5);
  EXPECT_EQ(value_of(bob), 0);

  const std::vector<LogRecord> log = test::all_log(data);
  ASSERT_EQ(log.size(), 2u);
  // The login padded to eight places, a space, the access number, two spaces, then the new state
  // in three places, hence the blank after "No".
  const char* descriptions[] = {"ann      2  Yes", "ann      2  No "};
  for (size_t i = 0; i < log.size(); ++i) {
    EXPECT_EQ(log[i].action, 6);
    EXPECT_EQ(log[i].windownumber, area());
    EXPECT_EQ(log[i].application, kPayroll);
    EXPECT_EQ(clip(field_text(log[i].operatorcode)), "SUE") << "written by the session's user";
    EXPECT_EQ(field_text(log[i].description), padded(descriptions[i], kDescriptionWidth));
  }
  warden::security(kPayroll, warden::audit_codes::checks_off);
}

// A switch the file refuses (here a trigger fails every change of an access
// value, as a full disk or a lock held elsewhere would) is shown, leaves
// the cell as stored and writes no audit entry for a change that did not happen.
TEST_F(SetAccess, ASwitchThatCannotBeStoredIsShownAndNotLogged) {
  const int16_t ann = add_operator("ann", "Ann", "Archer", 5);
  warden::security(kPayroll, warden::audit_codes::checks_on);
  person.steps = {
      meanwhile([&] {
        // Installed as a step, so the refusal starts only after the window has opened and read
        // Ann's 5.
        test::refuse_writes(ward_db(), "refused", "access", "UPDATE", "disk full");
      }),
      double_click(1, access_column(2)),
  };
  set_access();
  ASSERT_EQ(person.seen.size(), 3u);
  EXPECT_EQ(person.seen[2].rows[0], (Row{"Ann Archer", "Yes", "No", "Yes", "", "", "", "", ""}))
      << "the cell shows what is stored";
  EXPECT_EQ(value_of(ann), 5);
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_NE(ui.boxes().back().text.find("Unable to write modified access : "), std::string::npos)
      << ui.boxes().back().text;
  EXPECT_NE(ui.boxes().back().text.find("disk full"), std::string::npos) << ui.boxes().back().text;
  EXPECT_TRUE(test::all_log(data).empty()) << "no entry for a change that was not stored";
  warden::security(kPayroll, warden::audit_codes::checks_off);
}

// A switch must flip one bit of the value stored at that moment, not write back what the row
// shows.
TEST_F(SetAccess, ASwitchKeepsEveryOtherBitAsStoredNow) {
  const int16_t ann = add_operator("ann", "Ann", "Archer", kEveryRight);
  const int16_t bob = add_operator("bob", "Bob", "Baker", 0);
  person.steps = {
      double_click(1, access_column(2)),
      // Space and Ctrl+F8 switch the column last clicked, in the row highlighted.
      click(2, access_column(3)),
      meanwhile([&] { test::set_access(data, kPayroll, bob, area(), 0x100 | 1); }),
      key(ui::Key::Space),
      key(ui::Key::CtrlF8),
      key(ui::Key::Space),
  };
  set_access();
  ASSERT_EQ(person.seen.size(), 7u);
  EXPECT_EQ(person.seen[0].rows[0], (Row{"Ann Archer", "Yes", "Yes", "Yes", "", "", "", "", ""}));
  EXPECT_EQ(person.seen[1].rows[0], (Row{"Ann Archer", "Yes", "No", "Yes", "", "", "", "", ""}));
  // Access 2 was set, so subtracting its bit value 2 clears that bit alone.
  EXPECT_EQ(value_of(ann), kEveryRight - 2) << "bits 8 to 30 stay";
  // Bob's row showed "No" everywhere; the value read before the switch counts.
  EXPECT_EQ(person.seen[4].rows[1], (Row{"Bob Baker", "No", "No", "Yes", "", "", "", "", ""}));
  // Access 1 still shows No although its bit is stored by now: a switch redraws only its own cell.
  EXPECT_EQ(person.seen[5].rows[1], (Row{"Bob Baker", "No", "No", "No", "", "", "", "", ""}));
  // The other station stored 0x101. Space, Ctrl+F8 and Space flip bit value 4 three times: 0x105,
  // 0x101, 0x105.
  EXPECT_EQ(value_of(bob), 0x100 | 1 | 4);
}

TEST_F(SetAccess, CellsThatAreNotRightsChangeNothing) {
  struct Case {
    const char* what;
    std::vector<AccessPerson::Step> steps;
  };
  std::vector<Case> cases;
  cases.push_back({"the name column", {double_click(1, kName)}});
  cases.push_back({"a column without a title", {double_click(1, access_column(4))}});
  cases.push_back({"a key before any column was clicked", {key(ui::Key::Space)}});
  cases.push_back({"a key on the name column", {click(1, kName), key(ui::Key::CtrlF8)}});
  const int16_t ann = add_operator("ann", "Ann", "Archer", 5);
  // Auditing is on, so the empty log at the end proves that no switch was attempted with success.
  warden::security(kPayroll, warden::audit_codes::checks_on);
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    person = AccessPerson{};
    person.steps.assign(c.steps.begin(), c.steps.end());
    set_access();
    ASSERT_FALSE(person.seen.empty());
    // The cases have one or two steps, so the last snapshot is taken instead of a fixed index.
    EXPECT_EQ(person.seen.back().rows[0], (Row{"Ann Archer", "Yes", "No", "Yes", "", "", "", "", ""}));
    EXPECT_EQ(value_of(ann), 5);
  }
  EXPECT_TRUE(test::all_log(data).empty());
  warden::security(kPayroll, warden::audit_codes::checks_off);
}

TEST_F(SetAccess, ATypedInitialMovesTheHighlightAndTheSwitchFollowsIt) {
  add_operator("ann", "Ann", "Archer", 0);
  add_operator("bob", "Bob", "Baker", 0);
  const int16_t sam = add_operator("sam", "Sam", "Smith", 0);
  // A typed character travels in the event's third field, with no special key set.
  auto typed = [](char c) {
    return [c](ui::Window&) { return ui::Event{ui::EventKind::AlertKey, kList, c}; };
  };
  // S moves the highlight from Ann to Sam in row 3, and the blank leaves it there. The double
  // click then turns Sam's 0 into 1.
  person.steps = {typed('S'), typed(' '), double_click(3, access_column(1))};
  set_access();
  ASSERT_EQ(person.seen.size(), 4u);
  EXPECT_EQ(person.seen[1].selected, 3);
  EXPECT_EQ(person.seen[2].selected, 3) << "a blank locates nothing";
  EXPECT_EQ(person.seen[3].rows[2], (Row{"Sam Smith", "Yes", "No", "No", "", "", "", "", ""}));
  EXPECT_EQ(value_of(sam), 1);
}

TEST_F(SetAccess, ASwitchForAUserDeletedMeanwhileWritesNothing) {
  add_operator("ann", "Ann", "Archer", 5);
  const int16_t bob = add_operator("bob", "Bob", "Baker", 0);
  person.steps = {click(2, access_column(1)), meanwhile([&] {
                    test::sqlite3_exec_on(ward_db(), "DELETE FROM ope WHERE number = " + std::to_string(bob));
                  }),
                  key(ui::Key::Space)};
  set_access();
  ASSERT_EQ(person.seen.size(), 4u);
  // The switch finds Bob gone and his row leaves the list.
  EXPECT_EQ(person.seen[3].rows, (std::vector<Row>{{"Ann Archer", "Yes", "No", "Yes", "", "", "", "", ""}}));
  // Only his user record was deleted; his access record remains and must keep its 0, not become 1.
  EXPECT_EQ(value_of(bob), 0);
}

TEST_F(SetAccess, OnlyASupervisorOfTheApplicationGetsTheWindow) {
  const int16_t olga = test::add_user(data, "olga", "Olga", "Olsen", "pw");
  test::set_access(data, kPayroll, olga, kLevelHash, kOperator);
  add_operator("ann", "Ann", "Archer", 5);
  test::ScriptedUser login;
  ui.set_driver(&login);
  login.in("User Login").type("Login", "olga").type("Password", "pw").press("OK");
  ASSERT_EQ(warden::login("PAYROLL"), kPayroll);
  ASSERT_EQ(warden::current_level(kPayroll), kOperator);
  // Back to the fixture's person, so a window that wrongly opened would leave a snapshot.
  ui.set_driver(&person);
  // Counted after the login, so records it may make are not blamed on the calls below.
  const size_t names = test::all_names(data).size();
  const size_t records = test::all_access(data).size();

  WD_SETACCESS(kPayroll, "ORDERS", -1, "Add", -1);
  WD_SETACCESS(kPayroll + 5, "ORDERS", -1, "Add", -1);  // an application without a session
  EXPECT_TRUE(person.seen.empty()) << "no window";
  EXPECT_TRUE(ui.boxes().empty()) << "no message";
  EXPECT_EQ(test::all_names(data).size(), names) << "the area is not registered";
  EXPECT_EQ(test::all_access(data).size(), records);

  // The same call once she is a Supervisor shows the window.
  test::set_access(data, kPayroll, olga, kLevelHash, kSupervisor);
  // No new login comes before this call, so the level must be read from the store when the window
  // is asked for, not kept from the login.
  WD_SETACCESS(kPayroll, "ORDERS", -1, "Add", -1);
  EXPECT_EQ(person.seen.size(), 1u);
}

}  // namespace
}  // namespace warden
