// The user browse "Browse Users" as a supervisor (or someone who is not
// one) meets it: who may open it, what its columns show, and the user form
// run from it for Insert, Change and Delete.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/sessions.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "support/people.h"
#include "ui/window_request.h"
#include "users/operator_browse.h"
#include "users/users_testing.h"
#include "warden/warden.h"

namespace warden::test {
namespace {

// The list's control number, used both to read its state and to address key events to it. Its rows
// are indexed from 0, but its value, the highlighted row, counts from 1.
constexpr int kList = 1;
constexpr const char* kLogin = "Login ";

// Fills the caller's vector and returns a reference to that same vector, so the result lives only
// as long as the caller's `out`. A row with too few cells makes at() throw instead of reading past
// its end.
const std::vector<std::string>& rows_column(const ui::Window& w, size_t column, std::vector<std::string>& out) {
  out.clear();
  for (const auto& row : w.control(kList).rows) out.push_back(row.at(column));
  return out;
}
std::vector<std::string> surnames(const ui::Window& w) {
  std::vector<std::string> out;
  return rows_column(w, 1, out);
}
// With value 3 this reads rows[2]; a value of 0 means no row is highlighted and gives an empty
// string.
std::string highlighted_surname(const ui::Window& w) {
  const ui::ControlState& list = w.control(kList);
  return list.value >= 1 ? list.rows.at(list.value - 1).at(1) : "";
}
// A key event carries either a named key with character 0, as here, or a character with Key::None,
// as typed() builds it.
ui::Event list_key(ui::Key key) { return {ui::EventKind::AlertKey, kList, 0, key}; }
ui::Event typed(char c) { return {ui::EventKind::AlertKey, kList, c, ui::Key::None}; }

class OperatorBrowse : public UsersTest {
 protected:
  void SetUp() override {
    UsersTest::SetUp();
    boss = add_person("boss", "Bea", "Boss", kSupervisor);
  }
  // Twelve more users, all Operators, by surname Adams to Lewis.
  void twelve_users() {
    const char* names[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Fisher",
                           "Green", "Harris", "Jones", "King",  "Lewis", "Moore"};
    // The login is the first five letters in capitals and the first name gets an F in front:
    // Harris becomes "FHarris" with login "HARRI", which the Change test looks for. With Bea Boss
    // that makes thirteen users, more than one page of the browse shows.
    for (const char* name : names) add_person(upper(name).substr(0, 5), "F" + std::string(name), name, kOperator);
  }
  int16_t boss = 0;
};

// Runs the same call at different session levels and audit settings. A refused call shows one box
// and, if audited, logs only the refusal even with use auditing on; an allowed call is logged only
// when use is audited.
TEST_F(OperatorBrowse, OnlyTheApplicationsSupervisorMayOpenIt) {
  struct Case {
    const char* who;
    std::optional<int32_t> level;  // nothing: nobody logged in
    bool audit_checks, audit_use;
    bool opens;
    std::vector<int16_t> actions;  // audit entries written
  } cases[] = {
      {"an operator", kOperator, false, false, false, {}},
      {"an operator, refusals audited", kOperator, true, true, false, {kActionRefused}},
      {"nobody logged in", std::nullopt, false, false, false, {}},
      {"the supervisor", kSupervisor, true, false, true, {}},
      {"the supervisor, use audited", kSupervisor, false, true, true, {kActionUsed}},
  };
  open_log();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.who);
    // Boxes pile up from case to case; without this the counts of 0 and 1 below would include
    // earlier refusals.
    ui.forget_boxes();
    if (c.level) logged_in(boss, *c.level);
    audit.checks = c.audit_checks;
    audit.use = c.audit_use;
    // The script is queued before the call, because the window runs inside it. A refused case
    // queues nothing, as no window comes.
    if (c.opens) user.in(kBrowse).press("Close");
    // The log is shared by all cases, so only entries from this index on belong to the current
    // one.
    const size_t log_before = all_log(data).size();
    WD_OPERATORBROWSE(kPayroll);
    EXPECT_EQ(ui.boxes().size(), c.opens ? 0u : 1u);
    if (!c.opens) {
      EXPECT_EQ(ui.boxes()[0].caption, "Security");
      EXPECT_EQ(ui.boxes()[0].text, "Your access to this part of the program has been restricted");
      EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::Exclamation);
    }
    const std::vector<LogRecord> log = all_log(data);
    std::vector<int16_t> actions;
    for (size_t i = log_before; i < log.size(); ++i) {
      EXPECT_EQ(clip(field_text(log[i].description)), "wd_OperatorBrowse");
      actions.push_back(log[i].action);
    }
    EXPECT_EQ(actions, c.actions);
    // The next case may be the one with nobody logged in, which must not find this session still
    // there.
    remove_session(kPayroll);
  }
  // Counted over the whole loop: two of the five cases open the browse, one window each.
  EXPECT_EQ(user.windows_seen().size(), 2u) << "only the supervisor saw the window";
}

TEST_F(OperatorBrowse, ShowsEveryUsersLevelAndWorkGroupInTheApplication) {
  const int16_t newbie = add_person("newbie", "Nia", "Newbie");  // no records in PAYROLL yet
  // This level is none of the named ones, so the Level column is expected to show the bare number.
  const int16_t odd = add_person("odd", "Otto", "Oddity", kEveryRight);
  const int16_t ivy = add_person("ivyivyiv", "Ivy", "Inman", kInquirer);
  set_access(data, kPayroll, ivy, kWorkgroupHash, -42);
  add_person("nora", "Nora", "Nobody", kNoAccess);
  logged_in(boss);
  user.in(kBrowse).look([&](const ui::Window& w) {
    EXPECT_EQ(w.caption(), "Browse Users - PAYROLL");
    EXPECT_FALSE(w.control(w.find("Select")).visible);
    EXPECT_FALSE(w.control(w.find("Select")).enabled);
    std::vector<std::string> headers = {"First Name", "Surname", "Login Code", "Level"};
    if (!compatibility_build) headers.push_back("Work Group");
    headers.push_back("");
    EXPECT_EQ(w.control(kList).headers, headers);
    std::vector<std::vector<std::string>> rows = {
        {"Bea", "Boss", "boss", "Supervisor", "0"},     {"Ivy", "Inman", "ivyivyiv", "Inquirer", "-42"},
        {"Nia", "Newbie", "newbie", "No Access", "0"},  {"Nora", "Nobody", "nora", "No Access", "0"},
        {"Otto", "Oddity", "odd", "2147483647", "0"},
    };
    // The table is written with a work group in each row. The compatibility build drops that cell
    // first, then both builds add the blank last cell; the other way round, the pop would remove
    // the blank.
    for (auto& row : rows) {
      if (compatibility_build) row.pop_back();
      row.push_back(" ");
    }
    EXPECT_EQ(w.control(kList).rows, rows);
    EXPECT_EQ(w.control(kList).value, 1);
    EXPECT_FALSE(w.control(kList).scroll_bar) << "the page is not full";
  }).press("Close");
  WD_OPERATORBROWSE(kPayroll);
  // Listing completed the newcomer's records in the application.
  EXPECT_EQ(access(newbie, kLevelHash), kNoAccess);
  EXPECT_EQ(access(newbie, kWorkgroupHash), 0);
  EXPECT_EQ(access(odd, kLevelHash), kEveryRight);
}

// Thirteen users fill the page before the insert. Afterwards there are fourteen for eleven rows,
// so Adams, Baker and Boss fall off the top and Kent stands eighth.
TEST_F(OperatorBrowse, AnInsertedUserIsHighlightedOnTheRebuiltPage) {
  twelve_users();
  logged_in(boss);
  std::vector<std::string> seen;
  user.in(kBrowse)
      .look([](const ui::Window& w) { EXPECT_EQ(w.control(kList).rows.size(), size_t{kBrowseRows}); })
      .press("Insert");
  // No level is chosen here, so the check at the end shows that the form's offered level,
  // Operator, was stored.
  user.in(kForm).type("First Name", "Ken").type("Surname", "Kent").type(kLogin, "ken").press("OK");
  user.in(kBrowse)
      .look([&](const ui::Window& w) {
        seen = surnames(w);
        EXPECT_EQ(highlighted_surname(w), "Kent");
      })
      .press("Close");
  WD_OPERATORBROWSE(kPayroll);
  // Kent is among the last users: the page ends with the last one.
  EXPECT_EQ(seen, (std::vector<std::string>{"Clark", "Davis", "Evans", "Fisher", "Green", "Harris", "Jones",
                                            "Kent", "King", "Lewis", "Moore"}));
  EXPECT_EQ(access(stored_by_surname("Kent")->number, kLevelHash), kOperator);
}

// Each way of asking for a change must open the form on the highlighted user, not on the first
// row. Cancel without edits leaves Harris as he was, so every case and the delete after them can
// find him again.
TEST_F(OperatorBrowse, ChangeAndDeleteWorkOnTheHighlightedUser) {
  struct Case {
    const char* what;
    ui::Event press;
  } cases[] = {
      {"double click", list_key(ui::Key::DoubleClick)},
      {"Ctrl+Enter", list_key(ui::Key::CtrlEnter)},
      {"the Change button", {ui::EventKind::Accepted, 3}},
  };
  twelve_users();
  logged_in(boss);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The letter moves the highlight to the first surname starting with it. The check comes in the
    // next step, once the browse has handled the key.
    user.in(kBrowse).send(typed('H'));
    user.in(kBrowse).look([](const ui::Window& w) { EXPECT_EQ(highlighted_surname(w), "Harris"); }).send(c.press);
    user.in(kForm)
        .look([](const ui::Window& w) {
          EXPECT_EQ(w.text(w.find("First Name")), "FHarris");
          EXPECT_EQ(w.text(w.find(kLogin)), "HARRI");
        })
        .press("Cancel");
    user.in(kBrowse).press("Close");
    WD_OPERATORBROWSE(kPayroll);
  }

  std::vector<std::string> after;
  user.in(kBrowse).send(typed('H'));
  user.in(kBrowse).send(list_key(ui::Key::Delete));
  // Answers are queued in the order the prompts arise: the question comes between the Delete key
  // and the rebuilt browse.
  user.answer("Confirm Delete", ui::kButtonOk);
  user.in(kBrowse)
      .look([&](const ui::Window& w) {
        after = surnames(w);
        EXPECT_EQ(highlighted_surname(w), "Jones") << "the row that took Harris's place";
      })
      .press("Close");
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_EQ(std::count(after.begin(), after.end(), "Harris"), 0);
  EXPECT_FALSE(stored_by_surname("Harris"));
}

// Another station deletes the highlighted user while the browse shows him:
// Change and Delete say he is gone and rebuild the page, and nobody else is
// opened in the form or changed.
TEST_F(OperatorBrowse, ARowDeletedElsewhereIsNeverTakenForAnotherUser) {
  struct Case {
    const char* what;
    ui::Event press;
  } cases[] = {
      {"Change", {ui::EventKind::Accepted, 3}},
      {"Delete", {ui::EventKind::Accepted, 4}},
  };
  twelve_users();
  logged_in(boss);
  // Bea's record is kept whole, to be compared byte for byte at the end.
  const std::optional<OperatorRecord> bea_before = stored(boss);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ui.forget_boxes();
    // Control 3 is Change and 4 is Delete. Each case needs its own victim, since Harris is already
    // gone when the second one runs.
    const std::optional<OperatorRecord> victim = stored_by_surname(c.press.control == 3 ? "Harris" : "Jones");
    ASSERT_TRUE(victim);
    std::vector<std::string> after;
    user.in(kBrowse).send(typed(c.press.control == 3 ? 'H' : 'J'));
    user.in(kBrowse)
        .look([&](const ui::Window&) {
          // Plays the other station through a table handle of its own. The erase acts on the
          // record just read, and it happens after the row is highlighted but before the button is
          // pressed, so the browse still shows the deleted user.
          store::Table* table = nullptr;
          ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
          OperatorRecord gone{};
          ASSERT_EQ(store::get_by_number(table, victim->number, &gone), 0);
          ASSERT_EQ(store::erase(table), 0);
          store::close(table);
        })
        .send(c.press);
    user.answer("Update Operation Error", ui::kButtonOk);
    user.in(kBrowse).look([&](const ui::Window& w) { after = surnames(w); }).press("Close");
    WD_OPERATORBROWSE(kPayroll);
    // One box in both cases also means that Delete did not get as far as its confirmation
    // question.
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].text, "This record was deleted by another station.");
    EXPECT_EQ(std::count(after.begin(), after.end(), clip(field_text(victim->surname))), 0)
        << "the page was rebuilt without him";
    // Thirteen users less one, then less two, leave twelve and eleven: still enough for a full
    // page both times.
    EXPECT_EQ(after.size(), size_t{kBrowseRows});
  }
  // Nobody else was opened, changed or deleted.
  const std::optional<OperatorRecord> bea_now = stored(boss);
  ASSERT_TRUE(bea_now);
  EXPECT_EQ(std::memcmp(&*bea_now, &*bea_before, sizeof(OperatorRecord)), 0);
  for (const char* kept : {"Adams", "Fisher", "King", "Moore"}) EXPECT_TRUE(stored_by_surname(kept)) << kept;
  EXPECT_EQ(access(boss, kLevelHash), kSupervisor);
}

TEST_F(OperatorBrowse, TheContextMenuAlwaysShowsSelectDisabled) {
  twelve_users();
  logged_in(boss);
  // The watcher takes the driver's place to record each menu and answer it from `choices`, with
  // `user` still supplying the scripted steps.
  MenuWatcher watcher(user);
  ui.set_driver(&watcher);
  watcher.choices = {0, 2};  // dismissed, then Change
  user.in(kBrowse).send({ui::EventKind::RightClick, kList});
  user.in(kBrowse).send({ui::EventKind::RightClick, kList});
  if (!compatibility_build) user.in(kForm).press("Cancel");
  user.in(kBrowse).press("Close");
  WD_OPERATORBROWSE(kPayroll);
  // Done before the early return below, so that the ui is not left pointing at a local watcher
  // that is about to be destroyed.
  ui.set_driver(&user);
  if (compatibility_build) {
    EXPECT_TRUE(watcher.menus.empty()) << "that build's browse has no menu";
    return;
  }
  // In the recorded text "|" parts the items, "-" is a separator line and "~" marks a disabled
  // item. Both right clicks must give the same menu.
  EXPECT_EQ(watcher.menus, (std::vector<std::string>(2, "&Insert|&Change|&Delete|-|~&Select")));
}

TEST_F(OperatorBrowse, AnEmptyListOffersOnlyInsert) {
  // The supervisor of another application manages PAYROLL's users; he is
  // the only user and is deleted, which the form allows (nobody else).
  logged_in(boss);
  MenuWatcher watcher(user);
  ui.set_driver(&watcher);
  // No letter is needed first: the only row is already highlighted when the browse opens.
  user.in(kBrowse).send(list_key(ui::Key::Delete));
  user.answer("Confirm Delete", ui::kButtonOk);
  user.in(kBrowse)
      .look([](const ui::Window& w) { EXPECT_TRUE(w.control(kList).rows.empty()); })
      .expect_enabled("Change", false)
      .expect_enabled("Delete", false)
      .send({ui::EventKind::RightClick, kList});
  user.in(kBrowse).press("Close");
  WD_OPERATORBROWSE(kPayroll);
  ui.set_driver(&user);
  // With no row to work on, Change and Delete are disabled in the menu just as their buttons are,
  // and Insert stays enabled. The compatibility build is expected to record no menu at all.
  const std::vector<std::string> menus =
      compatibility_build ? std::vector<std::string>{} : std::vector<std::string>{"&Insert|~&Change|~&Delete|-|~&Select"};
  EXPECT_EQ(watcher.menus, menus);
}

}  // namespace
}  // namespace warden::test
