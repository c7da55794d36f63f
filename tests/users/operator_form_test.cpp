// The user form "Update Users" driven like a supervisor would: adding the
// first user of an application and later ones, the rules that keep a
// Supervisor, duplicates, copying another user's access, leaving with and
// without edits, deleting, and a change another station got in first.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>

#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/operator_lookup.h"
#include "store/passwords.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/drivers.h"
#include "support/lock_holder.h"
#include "support/people.h"
#include "support/stations.h"
#include "support/tamper.h"
#include "ui/window_request.h"
#include "users/operator_browse.h"
#include "users/operator_writes.h"
#include "users/users_testing.h"
#include "warden/warden.hpp"

namespace warden::test {
namespace {

// The prompts that differ between the builds.
const char* const kWorkgroup = compatibility_build ? "Work Group" : "Workgroup";
constexpr const char* kLogin = "Login ";  // the prompt carries a trailing blank
constexpr const char* kSupervisorRadio = "Supervisor ";

bool visible(const ui::Window& window, const char* field) {
  return window.control(window.find(field)).visible;
}

class OperatorForm : public UsersTest {};

// ---- insert

TEST_F(OperatorForm, TheFirstUserOfAnApplicationIsItsSupervisorAndLogsInWithHisLoginCode) {
  user.in(kForm)
      .look([](const ui::Window& w) {
        EXPECT_EQ(w.text(w.control_count()), "Record will be Added");
        EXPECT_FALSE(visible(w, "Initial Access"));
      })
      .expect_enabled("Level", false)
      .expect_enabled(kSupervisorRadio, false)
      .expect_enabled("No Access", false)
      .type("First Name", "Ann")
      .type("Surname", "Archer")
      .type(kLogin, "ann")
      .type(kWorkgroup, "12")
      .press("OK");
  ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);

  const std::optional<OperatorRecord> ann = stored_by_surname("Archer");
  ASSERT_TRUE(ann);
  EXPECT_EQ(plain_login(*ann), "ann");
  EXPECT_EQ(clip(field_text(ann->firstname)), "Ann");
  // His number is his record number: the only record so far.
  EXPECT_EQ(ann->number, 1);
  EXPECT_EQ(form_user.number, 1);  // the form hands back the written user
  EXPECT_EQ(access(ann->number, kLevelHash), kSupervisor);
  EXPECT_EQ(access(ann->number, kInitialAccessHash), 3);
  EXPECT_EQ(access(ann->number, kWorkgroupHash), 12);
  // Only verifiers are stored, never the login code itself.
  EXPECT_EQ(std::string(ann->password, kPasswordWidth).find("ann"), std::string::npos);

  user.in("User Login").type("Login", "ann").type("Password", "ann").press("OK");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  EXPECT_EQ(warden::current_level(kPayroll), kSupervisor);
}

TEST_F(OperatorForm, LaterUsersStartAsOperatorsWithTheLevelAndInitialAccessChosen) {
  struct Case {
    const char* what;
    const char* radio;     // nullptr: the level offered
    const char* initial;   // nullptr: the entry offered
    int32_t level;
    int32_t initial_access;
    bool initial_enabled;  // after the level was chosen
  } cases[] = {
      {"as offered", nullptr, nullptr, kOperator, 3, true},
      {"an inquirer without access", "Inquirer", "No Access", kInquirer, 0, true},
      {"a supervisor", kSupervisorRadio, nullptr, kSupervisor, 3, false},
      {"nobody", "No Access", nullptr, kNoAccess, 3, false},
  };
  add_person("boss", "Bea", "Boss", kSupervisor);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string surname = "Case" + std::to_string(++n);
    user.in(kForm)
        .look([](const ui::Window& w) {
          EXPECT_TRUE(visible(w, "Initial Access"));
          EXPECT_EQ(w.value(w.find("Level")), 2) << "Operator is offered";
          EXPECT_EQ(w.text(w.find("Initial Access")), "All Access");
          EXPECT_EQ(w.text(w.find(kWorkgroup)), "0");
        })
        .expect_enabled("Level")
        .expect_enabled("Initial Access");
    if (c.radio) user.press(c.radio);
    user.in(kForm).expect_enabled("Initial Access", c.initial_enabled);
    if (c.initial) user.type("Initial Access", c.initial);
    user.type("First Name", "F").type("Surname", surname).type(kLogin, "u" + std::to_string(n)).press("OK");
    ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
    const std::optional<OperatorRecord> made = stored_by_surname(surname);
    ASSERT_TRUE(made);
    EXPECT_EQ(access(made->number, kLevelHash), c.level);
    EXPECT_EQ(access(made->number, kInitialAccessHash), c.initial_access);
    EXPECT_EQ(access(made->number, kWorkgroupHash), 0);
  }
}

TEST_F(OperatorForm, ANewOperatorCopiesAnInquirersRightsButKeepsHisLevelAndWorkGroup) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t ivy = add_person("ivy", "Ivy", "Inman", kInquirer);
  add_person("olly", "Olly", "Orr", kOperator);
  set_access(data, kPayroll, ivy, kInitialAccessHash, 0);
  set_access(data, kPayroll, ivy, kWorkgroupHash, 4);
  set_access(data, kPayroll, ivy, 5, 7);
  set_access(data, kPayroll, ivy, 6, 1);
  user.in(kForm)
      .look([](const ui::Window& w) {
        // The fixed entries, then users of level Operator or Inquirer by name.
        EXPECT_EQ(w.control_def(w.find("Initial Access")).items,
                  (std::vector<std::string>{"All Access", "No Access", "ivy", "olly"}));
      })
      .type("First Name", "Ned")
      .type("Surname", "Newman")
      .type(kLogin, "ned")
      .type("Initial Access", "ivy")
      .type(kWorkgroup, "9")
      .press("OK");
  ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
  const int16_t ned = stored_by_surname("Newman")->number;
  EXPECT_EQ(access(ned, kLevelHash), kOperator);
  EXPECT_EQ(access(ned, kWorkgroupHash), 9);
  EXPECT_EQ(access(ned, kInitialAccessHash), 0);
  EXPECT_EQ(access(ned, 5), 7);
  EXPECT_EQ(access(ned, 6), 1);
  EXPECT_EQ(access(ivy, kWorkgroupHash), 4) << "the source keeps his own";
}

TEST_F(OperatorForm, ADuplicateNameOrLoginIsNamedAndTheFormStaysOpen) {
  struct Case {
    const char* first;
    const char* surname;
    const char* login;
    const char* key;
  } cases[] = {
      {"Bea", "Boss", "other", "ope:Key"},
      {"Ann", "Other", "boss", "ope:LoginKey"},
      {"Bea", "Boss", "boss", "ope:Key"},
  };
  add_person("boss", "Bea", "Boss", kSupervisor);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    ui.forget_boxes();
    user.in(kForm).type("First Name", c.first).type("Surname", c.surname).type(kLogin, c.login).press("OK");
    user.answer("Duplicate Key Error", ui::kButtonOk);
    // Still open: the person gives up, and declines to save the edits.
    user.in(kForm).press("Cancel");
    user.answer("Update Cancelled", ui::kButtonNo);
    EXPECT_EQ(run_form(ui::kRequestInsert), ui::kResponseCancelled);
    ASSERT_EQ(ui.boxes().size(), 2u);
    EXPECT_EQ(ui.boxes()[0].text, std::string("Adding this record creates a duplicate entry for the key:") + c.key);
  }
  EXPECT_EQ(all_access(data).size(), 1u) << "nothing but the Supervisor's level";
}

TEST_F(OperatorForm, UserNumbersAreNeverHandedOutTwice) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t gone = add_person("gone", "Gus", "Gone", kOperator);
  set_access(data, kPayroll, gone, 5, 255);
  user.answer("Confirm Delete", ui::kButtonOk);
  ASSERT_EQ(run_form(ui::kRequestDelete, gone), ui::kResponseCompleted);
  EXPECT_FALSE(stored(gone));
  EXPECT_EQ(access(gone, 5), 255) << "his access records stay";

  user.in(kForm).type("First Name", "Nell").type("Surname", "New").type(kLogin, "nell").press("OK");
  ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
  const int16_t nell = stored_by_surname("New")->number;
  EXPECT_GT(nell, gone);
  EXPECT_EQ(access(nell, 5), std::nullopt) << "nothing inherited from the deleted user";
}

// Record numbers are never handed out again, so after enough adds they
// pass what a user number holds: the new user still gets a number of his
// own, the lowest one no user has and no deleted user's access records
// carry, and whose number it is stays his. (Cut to 16 bits, the record
// number 65537 would be the Supervisor's 1, and 40000 a negative number.)
TEST_F(OperatorForm, AUserNumberIsNeverOneInUseEvenPastTheRecordNumbersRange) {
  for (const int64_t past : {int64_t{65536}, int64_t{39999}}) {
    SCOPED_TRACE("record numbers handed out up to " + std::to_string(past));
    reset_library_state();
    remove_security_data();
    create_security_file();
    ASSERT_EQ(first_login_state(), kPayroll);
    const int16_t boss = test::add_user(data, "boss", "Bea", "Boss", "B0ss!");
    set_access(data, kPayroll, boss, kLevelHash, kSupervisor);
    set_access(data, kPayroll, 2, 5, 255);  // a user deleted long ago
    skip_user_record_numbers(data, past);
    ui.forget_boxes();

    user.in(kForm).type("First Name", "Ivy").type("Surname", "Inman").type(kLogin, "ivy").press("Inquirer").press(
        "OK");
    ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
    const int16_t ivy = stored_by_surname("Inman")->number;
    EXPECT_EQ(ivy, 3);
    EXPECT_EQ(form_user.number, ivy);
    EXPECT_EQ(access(boss, kLevelHash), kSupervisor) << "the Supervisor stays one";
    EXPECT_EQ(access(ivy, kLevelHash), kInquirer);
    EXPECT_EQ(access(ivy, 5), std::nullopt) << "nothing inherited from the deleted user";

    // Each logs in as himself.
    user.in("User Login").type("Login", "ivy").type("Password", "ivy").press("OK");
    EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
    EXPECT_EQ(clip(warden::current_login(kPayroll)), "ivy");
    EXPECT_EQ(warden::current_level(kPayroll), kInquirer);
    user.in("User Login").type("Login", "boss").type("Password", "B0ss!").press("OK");
    EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
    EXPECT_EQ(clip(warden::current_login(kPayroll)), "boss");
    EXPECT_EQ(warden::current_level(kPayroll), kSupervisor);
    EXPECT_TRUE(ui.boxes().empty());
  }
}

// With every number taken (here by users deleted long ago, whose access
// records stay) a new user is refused, saying so, and nothing is written;
// the form stays as typed.
TEST_F(OperatorForm, WhenNoUserNumberIsLeftTheAddIsRefusedAndWritesNothing) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  leave_deleted_users_access(data, 9, 2, kLargestUserNumber);
  const std::string before = kept();
  user.in(kForm).type("First Name", "Nell").type("Surname", "New").type(kLogin, "nell").press("OK");
  user.answer("Record Insert Error", ui::kButtonOk);
  user.in(kForm)
      .look([](const ui::Window& w) {
        EXPECT_EQ(w.text(w.find("First Name")), "Nell");
        EXPECT_EQ(w.text(w.find("Surname")), "New");
        EXPECT_EQ(w.text(w.find(kLogin)), "nell");
      })
      .press("Cancel");
  user.answer("Update Cancelled", ui::kButtonNo);
  EXPECT_EQ(run_form(ui::kRequestInsert), ui::kResponseCancelled);
  ASSERT_EQ(ui.boxes().size(), 2u);
  EXPECT_EQ(ui.boxes()[0].text, no_user_number_left_text());
  EXPECT_TRUE(kept() == before) << "nothing written";
  EXPECT_FALSE(stored_by_surname("New"));
}

// The number and the first password go in with the record itself: a file
// that refuses every rewrite of a user still gets a whole new user.
TEST_F(OperatorForm, ANewUsersNumberAndPasswordAreWrittenWithHisRecord) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  refuse_writes(ward_db(), "no_rewrite", "ope", "UPDATE", "disk full");
  user.in(kForm).type("First Name", "Nell").type("Surname", "New").type(kLogin, "nell").press("OK");
  ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
  const std::optional<OperatorRecord> nell = stored_by_surname("New");
  ASSERT_TRUE(nell);
  EXPECT_EQ(nell->number, 2);
  EXPECT_TRUE(verify_password("nell", nell->password, false));
  EXPECT_EQ(access(2, kLevelHash), kOperator);
  EXPECT_TRUE(ui.boxes().empty());
}

// A failure anywhere in adding a user (the user's record, his access
// records, the lock another station holds) shows the store's words and
// keeps nothing; the form stays open as typed, and once the obstacle is
// gone OK adds him whole.
class InsertObstacles : public UsersTest {
 protected:
  using Lock = LockHolder::Lock;
  void SetUp() override {
    WardenTest::SetUp();
    other = std::make_unique<LockHolder>(ward_db());  // before any connection
    create_security_file();
    set_file_names();  // which sets the store's defaults: the short wait comes after
    store::configure(test_store_options(store::Options{false, 200}));
    ASSERT_EQ(first_login_state(), kPayroll);
  }
  void TearDown() override {
    other.reset();
    WardenTest::TearDown();
  }
  std::unique_ptr<LockHolder> other;
};

TEST_F(InsertObstacles, AFailedInsertKeepsNothingAndLeavesTheFormAsTyped) {
  struct Case {
    const char* what;
    const char* full_table;  // a table whose adds fail as on a full disk, or null
    bool locked;             // another station holds the write lock
    std::string error;
  };
  const Case cases[] = {
      {"his access records meet a full disk", "access", false, disk_full_text()},
      {"his record meets a full disk", "ope", false, disk_full_text()},
      {"another station holds the file", nullptr, true, locked_text()},
  };
  add_person("boss", "Bea", "Boss", kSupervisor);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.forget_boxes();
    const std::string surname = "New" + std::to_string(++n), login = "nell" + std::to_string(n);
    std::string before;
    // The obstacle comes once the form is open (its count of the users
    // needs the file too), and goes once the failure was seen.
    user.in(kForm)
        .look([&](const ui::Window&) {
          if (c.full_table) refuse_writes(ward_db(), "full_disk", c.full_table, "INSERT", "disk full");
          if (c.locked) {
            ASSERT_TRUE(other->hold(Lock::Write));
          }
          before = kept();
        })
        .type("First Name", "Nell")
        .type("Surname", surname)
        .type(kLogin, login)
        .press("Inquirer")
        .type(compatibility_build ? "Work Group" : "Workgroup", "5")
        .press("OK");
    user.answer("Record Insert Error", ui::kButtonOk);
    user.in(kForm)
        .look([&](const ui::Window& w) {
          EXPECT_EQ(kept(), before) << "nothing kept";
          EXPECT_EQ(w.text(w.find("First Name")), "Nell");
          EXPECT_EQ(w.text(w.find("Surname")), surname);
          EXPECT_EQ(w.text(w.find(kLogin)), login);
          EXPECT_EQ(w.value(w.find("Level")), 3) << "Inquirer";
          if (c.full_table) drop_refusal(ward_db(), "full_disk", c.full_table);
          if (c.locked) other->release();
        })
        .press("OK");
    ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text,
              "An error was experienced during the update of record.  Error: " + c.error + ".");
    const std::optional<OperatorRecord> made = stored_by_surname(surname);
    ASSERT_TRUE(made);
    EXPECT_GT(made->number, 1);
    EXPECT_TRUE(verify_password(login, made->password, false));
    EXPECT_EQ(access(made->number, kLevelHash), kInquirer);
    EXPECT_EQ(access(made->number, kInitialAccessHash), kSupervisor);
    EXPECT_EQ(access(made->number, kWorkgroupHash), 5);
  }
}

// Stations adding users at the same moment each get numbers of their own:
// the number is chosen in the transaction that adds the user. Here the
// record numbers are past the range, so every number is looked for.
TEST_F(OperatorForm, StationsAddingUsersAtOnceGetNumbersOfTheirOwn) {
  const int16_t boss = add_person("boss", "Bea", "Boss", kSupervisor);
  set_access(data, kPayroll, 2, 5, 255);  // a user deleted long ago
  skip_user_record_numbers(data, 65536);
  reset_library_state();  // no connection crosses the fork
  constexpr int kStations = 4, kEach = 3;
  const auto seen = run_stations(kStations, [this](int station) {
    std::string out;
    if (first_login_state() != kPayroll) return std::string("failed=open\n");
    for (int i = 0; i < kEach; ++i) {
      const std::string surname = "S" + std::to_string(station) + "n" + std::to_string(i);
      user.in(kForm).type("First Name", "F").type("Surname", surname).type(kLogin, "l" + std::to_string(station * 10 + i))
          .press("OK");
      if (run_form(ui::kRequestInsert) != ui::kResponseCompleted) out += "failed=" + surname + "\n";
      out += "number=" + std::to_string(form_user.number) + "\n";
    }
    for (const ui::MessageBox& box : ui.boxes()) out += "box=" + box.text + "\n";
    return out;
  });
  EXPECT_EQ(seen.count("failed"), 0u);
  EXPECT_EQ(seen.count("box"), 0u) << *seen.at("box").begin();
  std::set<int> numbers;
  for (const OperatorRecord& r : all_operators(data)) numbers.insert(r.number);
  EXPECT_EQ(numbers.size(), 1u + kStations * kEach) << "no number twice";
  std::set<int> expected{boss};
  for (int number = 3; number < 3 + kStations * kEach; ++number) expected.insert(number);
  EXPECT_EQ(numbers, expected);
  EXPECT_EQ(seen.at("number").size(), static_cast<size_t>(kStations * kEach));
  EXPECT_EQ(access(boss, kLevelHash), kSupervisor);
}

TEST_F(OperatorForm, ABlankFieldKeepsTheFormOpenWithTheFocusThere) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  user.in(kForm).type("Surname", "Smith").type(kLogin, "sam").press("OK");
  user.in(kForm)
      .look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find("First Name")); })
      .type("First Name", "Sam")
      .type(kLogin, "")
      .press("OK");
  user.in(kForm).look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find(kLogin)); }).type(kLogin, "sam").press("OK");
  EXPECT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
  EXPECT_TRUE(stored_by_surname("Smith"));
}

// The three fields keep bytes, and an accented letter takes two of them: a
// text that would not be kept whole is refused with a box, the focus goes
// to it, and what is stored at last is whole characters.
TEST_F(OperatorForm, ANameOrLoginItsFieldCannotKeepWholeIsRefusedNotCut) {
  struct Case {
    const char* field;
    const char* too_long;  // refused
    const char* fitting;   // then stored as typed
  } cases[] = {
      {kLogin, "özgürün", "özgür"},                          // 7 characters, 10 bytes
      {kLogin, "ååååå", "åååå"},                              // 10 bytes / 8 bytes
      {"First Name", "abcdefghijklmnopqrsé", "abcdefghijklmnopqré"},  // 21 / 20
      {"Surname", "Éléonore-Ångström Öz", "Éléonore-Ångströ"},        // 25 / 20
  };
  add_person("boss", "Bea", "Boss", kSupervisor);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.too_long);
    ui.forget_boxes();
    const std::string number = std::to_string(++n);
    std::map<std::string, std::string> typed = {
        {"First Name", "F"}, {"Surname", "S" + number}, {kLogin, "u" + number}};
    typed[c.field] = c.too_long;
    user.in(kForm);
    for (const auto& [field, text] : typed) user.type(field, text);
    user.press("OK");
    user.answer("Too Long", ui::kButtonOk);
    user.in(kForm)
        .look([&](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find(c.field)); })
        .type(c.field, c.fitting)
        .press("OK");
    ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::Exclamation);
    typed[c.field] = c.fitting;
    const std::optional<OperatorRecord> made = stored_by_surname(typed["Surname"]);
    ASSERT_TRUE(made) << "stored under the surname typed";
    EXPECT_EQ(clip(field_text(made->firstname)), typed["First Name"]);
    EXPECT_EQ(plain_login(*made), typed[kLogin]);
  }
  // The login stored whole is one its user can log in with, in any case.
  set_access(data, kPayroll, stored_by_surname("S1")->number, kLevelHash, kOperator);
  user.in("User Login").type("Login", "ÖZGÜR").type("Password", "özgür").press("OK");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
}

// A name or login is text: a tab, a line end or an escape (the toolkit
// hands over whatever was typed or pasted), or bytes that are not UTF-8,
// are refused with a box that names the field and shows the character,
// the focus goes there and the typed values stay; nothing is stripped, so
// what is stored at last is what the person sees.
TEST_F(OperatorForm, ANameOrLoginWithAControlCharacterOrNoTextIsRefused) {
  struct Case {
    const char* field;
    const char* typed;  // refused
    const char* shown;  // what the box says of it
  } cases[] = {
      {kLogin, "a\tb", "The Login holds a control character (\\t) at byte 2."},
      {"First Name", "Ann\nEve", "The First Name holds a control character (\\n) at byte 4."},
      {"Surname", "Arch\x1b[31mer", "The Surname holds a control character (\\x1b) at byte 5."},
      {"Surname", "Arch\xe9r", "The Surname holds a byte that is not UTF-8 text (\\xe9) at byte 5."},
      {kLogin, "\xc2\x9bx", "The Login holds a control character (\\xc2\\x9b) at byte 1."},
  };
  add_person("boss", "Bea", "Boss", kSupervisor);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ui.forget_boxes();
    const std::string number = std::to_string(++n);
    std::map<std::string, std::string> typed = {
        {"First Name", "F"}, {"Surname", "T" + number}, {kLogin, "t" + number}};
    typed[c.field] = c.typed;
    user.in(kForm);
    for (const auto& [field, text] : typed) user.type(field, text);
    user.press("OK");
    user.answer("Not Text", ui::kButtonOk);
    user.in(kForm)
        .look([&](const ui::Window& w) {
          EXPECT_EQ(w.focused(), w.find(c.field));
          EXPECT_EQ(w.text(w.find(c.field)), c.typed) << "the typed text stays";
        })
        .type(c.field, c.field == std::string(kLogin) ? "t" + number : "Mended" + number)
        .press("OK");
    ASSERT_EQ(run_form(ui::kRequestInsert), ui::kResponseCompleted);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::Exclamation);
    EXPECT_NE(ui.boxes()[0].text.find(c.shown), std::string::npos) << ui.boxes()[0].text;
    const std::string surname = c.field == std::string("Surname") ? "Mended" + number : typed["Surname"];
    const std::optional<OperatorRecord> made = stored_by_surname(surname);
    ASSERT_TRUE(made);
    EXPECT_EQ(plain_login(*made), "t" + number);
  }
}

// The workgroup is kept in a 32-bit access value: all six digits the entry
// takes are stored and shown again as typed; anything else is refused.
TEST_F(OperatorForm, TheWorkgroupKeepsAllSixDigits) {
  struct Case {
    const char* typed;
    std::optional<int32_t> stored;  // nothing: refused
  } cases[] = {
      {"999999", 999999}, {"-999999", -999999}, {"65536", 65536}, {"+12", 12},
      {"", 0},            {"1000000", std::nullopt}, {"12a", std::nullopt}, {"-", std::nullopt},
  };
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    ui.forget_boxes();
    set_access(data, kPayroll, olly, kWorkgroupHash, 7);
    user.in(kForm).type(kWorkgroup, c.typed).press("OK");
    if (!c.stored) {
      user.answer("Workgroup", ui::kButtonOk);
      user.in(kForm).look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find(kWorkgroup)); }).press("Cancel");
    }
    EXPECT_EQ(run_form(ui::kRequestChange, olly), c.stored ? ui::kResponseCompleted : ui::kResponseCancelled);
    EXPECT_EQ(access(olly, kWorkgroupHash), c.stored.value_or(7));
    EXPECT_EQ(ui.boxes().size(), c.stored ? 0u : 1u);
    if (!c.stored) continue;
    user.in(kForm)
        .look([&](const ui::Window& w) { EXPECT_EQ(w.text(w.find(kWorkgroup)), std::to_string(*c.stored)); })
        .press("Cancel");
    run_form(ui::kRequestChange, olly);
  }
  // The browse shows it as stored too.
  set_access(data, kPayroll, olly, kWorkgroupHash, 999999);
  EXPECT_EQ(operator_browse_row(kPayroll, *stored(olly)).kept, std::vector<std::string>{"999999"});
}

// ---- change: the last Supervisor

TEST_F(OperatorForm, TheOnlySupervisorKeepsHisLevelWhileOthersNeedHim) {
  struct Case {
    const char* what;
    std::vector<int32_t> others;  // levels of the other users
    bool box, supervisor, operator_, inquirer, no_access;
  } cases[] = {
      {"with an operator", {kOperator}, false, false, false, false, false},
      {"with an inquirer and nobody", {kInquirer, kNoAccess}, false, false, false, false, false},
      {"alone", {}, true, true, false, false, true},
      {"with users without access", {kNoAccess, kNoAccess}, true, true, false, false, true},
      {"with a second supervisor", {kSupervisor, kOperator}, true, true, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sqlite3_exec_on(ward_db(), "DELETE FROM ope; DELETE FROM access;");
    const int16_t boss = add_person("boss", "Bea", "Boss", kSupervisor);
    int n = 0;
    for (int32_t level : c.others) {
      const std::string name = std::to_string(++n);
      add_person("u" + name, "U", "User" + name, level);
    }
    user.in(kForm)
        .look([](const ui::Window& w) {
          EXPECT_EQ(w.text(w.find(kLogin)), "boss");
          EXPECT_EQ(w.value(w.find("Level")), 1);
          EXPECT_FALSE(visible(w, "Initial Access"));
          EXPECT_EQ(w.text(w.control_count()), "Record will be Changed");
        })
        .expect_enabled("Level", c.box)
        .expect_enabled(kSupervisorRadio, c.supervisor)
        .expect_enabled("Operator", c.operator_)
        .expect_enabled("Inquirer", c.inquirer)
        .expect_enabled("No Access", c.no_access)
        .press("Cancel");
    EXPECT_EQ(run_form(ui::kRequestChange, boss), ui::kResponseCancelled);
  }
}

TEST_F(OperatorForm, TheLastSupervisorCannotBeDeletedWhileAnInquirerRemains) {
  const int16_t boss = add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t ivy = add_person("ivy", "Ivy", "Inman", kInquirer);
  ASSERT_EQ(run_form(ui::kRequestDelete, boss), ui::kResponseCancelled);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Error");
  EXPECT_EQ(ui::message_lines(ui.boxes()[0].text),
            (std::vector<std::string>{"You cannot delete the last supervisor before ",
                                      "deleting all the other users, or setting their ",
                                      "access to `No Access`."}));
  EXPECT_TRUE(stored(boss));

  // Ivy is set to No Access through the form; then the delete goes ahead.
  user.in(kForm)
      .look([](const ui::Window& w) { EXPECT_EQ(w.value(w.find("Level")), 3) << "Inquirer"; })
      .press("No Access")
      .press("OK");
  ASSERT_EQ(run_form(ui::kRequestChange, ivy), ui::kResponseCompleted);
  EXPECT_EQ(access(ivy, kLevelHash), kNoAccess);
  user.answer("Confirm Delete", ui::kButtonOk);
  EXPECT_EQ(run_form(ui::kRequestDelete, boss), ui::kResponseCompleted);
  EXPECT_FALSE(stored(boss));
  EXPECT_EQ(access(boss, kLevelHash), kSupervisor) << "only the Operators record goes";
}

TEST_F(OperatorForm, ADeleteNotConfirmedDeletesNothing) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  user.answer("Confirm Delete", ui::kButtonCancel);
  EXPECT_EQ(run_form(ui::kRequestDelete, olly), ui::kResponseCancelled);
  EXPECT_TRUE(stored(olly));
}

// ---- change: saving and leaving

TEST_F(OperatorForm, AChangeRewritesNamesLoginLevelAndWorkGroupAndKeepsThePassword) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  set_access(data, kPayroll, olly, kWorkgroupHash, 3);
  const OperatorRecord before = *stored(olly);
  user.in(kForm)
      .look([](const ui::Window& w) {
        EXPECT_EQ(w.text(w.find("First Name")), "Olly");
        EXPECT_EQ(w.text(w.find(kWorkgroup)), "3");
      })
      .type("Surname", "Orwell")
      .type(kLogin, "ollie")
      .press("Inquirer")
      .type(kWorkgroup, "8")
      .press("OK");
  ASSERT_EQ(run_form(ui::kRequestChange, olly), ui::kResponseCompleted);
  const OperatorRecord after = *stored(olly);
  EXPECT_EQ(clip(field_text(after.surname)), "Orwell");
  EXPECT_EQ(plain_login(after), "ollie");
  EXPECT_EQ(after.number, olly);
  EXPECT_EQ(std::memcmp(after.password, before.password, kPasswordWidth), 0);
  EXPECT_EQ(access(olly, kLevelHash), kInquirer);
  EXPECT_EQ(access(olly, kWorkgroupHash), 8);
}

// Bea changes Olly, an Operator, with the keyboard: Tab from the login
// comes to "Operator", the chosen level, and Space there keeps it.
TEST_F(OperatorForm, TabIntoTheLevelBoxComesToTheChosenLevel) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  user.in(kForm)
      .act([](ui::Window& w) { w.focus(w.find(kLogin)); })
      .tab()
      .look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find("Operator")); })
      .space()
      .press("OK");
  ASSERT_EQ(run_form(ui::kRequestChange, olly), ui::kResponseCompleted);
  EXPECT_EQ(access(olly, kLevelHash), kOperator);
}

TEST_F(OperatorForm, CancelAfterChangingOnlyLevelOrWorkGroupAsksNothingAndSavesNothing) {
  struct Case {
    const char* what;
    const char* radio;
    const char* workgroup;
  } cases[] = {{"level", "Inquirer", nullptr}, {"work group", nullptr, "77"}, {"both", "No Access", "5"}};
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.forget_boxes();
    user.in(kForm);
    if (c.radio) user.press(c.radio);
    if (c.workgroup) user.type(kWorkgroup, c.workgroup);
    user.in(kForm).press("Cancel");
    EXPECT_EQ(run_form(ui::kRequestChange, olly), ui::kResponseCancelled);
    EXPECT_TRUE(ui.boxes().empty());
    EXPECT_EQ(access(olly, kLevelHash), kOperator);
    EXPECT_EQ(access(olly, kWorkgroupHash), 0);
  }
}

TEST_F(OperatorForm, LeavingWithAnEditedNameOffersToSave) {
  struct Case {
    int32_t answer;
    int32_t response;
    const char* surname;  // stored afterwards
  } cases[] = {
      {ui::kButtonNo, ui::kResponseCancelled, "Orr"},
      {ui::kButtonYes, ui::kResponseCompleted, "Orwell"},
  };
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surname);
    user.in(kForm).type("Surname", "Orwell").press("Cancel");
    user.answer("Update Cancelled", c.answer);
    EXPECT_EQ(run_form(ui::kRequestChange, olly), c.response);
    EXPECT_EQ(clip(field_text(stored(olly)->surname)), c.surname);
  }
  // Cancel in the question goes back to the form; closing it asks again.
  user.in(kForm).type("First Name", "Oliver").close();
  user.answer("Update Cancelled", ui::kButtonCancel);
  user.in(kForm).look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find("First Name")); }).press("Cancel");
  user.answer("Update Cancelled", ui::kButtonNo);
  EXPECT_EQ(run_form(ui::kRequestChange, olly), ui::kResponseCancelled);
  EXPECT_EQ(clip(field_text(stored(olly)->firstname)), "Olly");
}

TEST_F(OperatorForm, AChangeAnotherStationMadeFirstIsNotOverwritten) {
  add_person("boss", "Bea", "Boss", kSupervisor);
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  // The other station is started before this one opens its connection; it
  // opens its own once told to go.
  reset_security_tables();
  int go[2], done[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(done), 0);
  const pid_t station = fork();
  ASSERT_GE(station, 0);
  if (station == 0) {
    char byte;
    int status = read(go[0], &byte, 1) == 1 ? 0 : 1;
    store::Table* table = nullptr;
    OperatorRecord record{};
    if (status == 0 && store::open(table, kOperatorsTable, data + "/Ward\\!ope") == 0 &&
        store::get_by_number(table, olly, &record) == 0) {
      set_field(record.firstname, "Oswald");
      status = store::put(table, &record) == 0 ? 0 : 2;
    } else {
      status = 3;
    }
    store::close(table);
    status = write(done[1], &byte, 1) == 1 ? status : 4;
    _exit(status);
  }
  set_file_names();
  ASSERT_EQ(open_or_create(access_table), 0);

  auto other_station_renames_olly = [&](const ui::Window&) {
    char byte = 'g';
    ASSERT_EQ(write(go[1], &byte, 1), 1);
    ASSERT_EQ(read(done[0], &byte, 1), 1);
  };
  user.in(kForm).look(other_station_renames_olly).type("Surname", "Orwell").press("OK");
  user.answer("Update Operation Error", ui::kButtonOk);
  user.answer("Record Update Error", ui::kButtonYes);  // tries again: still refused
  user.answer("Update Operation Error", ui::kButtonOk);
  user.answer("Record Update Error", ui::kButtonCancel);  // back to the form
  user.in(kForm).look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find("First Name")); }).press("OK");
  user.answer("Update Operation Error", ui::kButtonOk);
  user.answer("Record Update Error", ui::kButtonNo);  // gives up
  EXPECT_EQ(run_form(ui::kRequestChange, olly), ui::kResponseCancelled);
  int status = -1;
  ASSERT_EQ(waitpid(station, &status, 0), station);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  EXPECT_EQ(ui.boxes()[0].text, "This record was changed by another station.");
  const OperatorRecord now = *stored(olly);
  EXPECT_EQ(clip(field_text(now.firstname)), "Oswald");
  EXPECT_EQ(clip(field_text(now.surname)), "Orr");
}

TEST_F(OperatorForm, TheFormsUseIsAudited) {
  const int16_t boss = add_person("boss", "Bea", "Boss", kSupervisor);
  logged_in(boss);
  audit.use = true;
  open_log();
  user.in(kForm).press("Cancel");
  run_form(ui::kRequestChange, boss);
  const std::vector<LogRecord> log = all_log(data);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(clip(field_text(log[0].description)), "wd_OperatorForm");
  EXPECT_EQ(log[0].action, kActionUsed);
  EXPECT_EQ(log[0].application, kPayroll);
}

}  // namespace
}  // namespace warden::test
