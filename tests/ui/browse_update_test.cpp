// The update call and what follows it on a real Operators table: insert,
// change and delete through a form, the re-read before every button with
// change detection, the context menu, a fill that writes access records and
// a read error that ends the window. Twelve operators, five rows to a page.
#include <gtest/gtest.h>

#include "support/drivers.h"
#include "access/access.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "store/security_tables.h"
#include "support/lock_holder.h"
#include "support/people.h"
#include "support/tamper.h"
#include "ui/browse_testing.h"

namespace warden::test {
namespace {

// Checks the path from a key, button or menu item through the form and back to the page. A test
// fills the table, queues the person's steps and supplies a form that writes through
// `operators_table.handle` or just cancels. The engine reads the highlighted user into the
// fixture's `record` before calling the form for a change or delete, and the form's response
// decides whether the page is rebuilt. The checks then compare the pages seen, the highlight, the
// requests and the final response. Later tests cover fills that write access records, failing
// reads and row filters.
class BrowseUpdate : public BrowseTest {};

// A form that writes what the test asks and answers completed.
std::function<int32_t(int32_t)> form_that(std::function<int32_t()> write) {
  // Store calls answer 0 on success; any other result becomes a cancel, so a failed write shows up
  // as a wrong page or response in the test.
  return [write](int32_t) { return write() == 0 ? ui::kResponseCompleted : ui::kResponseCancelled; };
}

// Fills the caller's record in place. The test passes the list's own record, so the new surname is
// still in it when the form returns.
int32_t insert(OperatorRecord& user, const std::string& surname) {
  set_field(user.firstname, "F" + surname);
  set_field(user.surname, surname);
  set_field(user.login, "N" + surname);
  return store::add(operators_table.handle, &user);
}

// The page starts at the new user when enough records follow him: Carter is followed by Clark,
// Davis, Evans and Fisher. Moore has only Smith after him, so three earlier records complete the
// page and he lands on row 4.
TEST_F(BrowseUpdate, AnInsertedUserIsHighlightedOnThePageStartingOrEndingWithHim) {
  struct Case {
    const char* surname;
    std::vector<std::string> page;
    int selected;
  } cases[] = {
      {"Carter", {"Carter", "Clark", "Davis", "Evans", "Fisher"}, 1},
      {"Moore", {"Jones", "King", "Lewis", "Moore", "Smith"}, 4},
      {"Zimmer", {"King", "Lewis", "Moore", "Smith", "Zimmer"}, 5},
  };
  add_operators(kTwelve);
  // The table is not reset between cases, so each page includes the users inserted before: Moore
  // from the second case appears on Zimmer's page.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.surname);
    person = ListPerson{};
    person.steps = {key(ui::Key::Insert)};
    ListSetup setup;
    setup.form = form_that([&] {
      // The form starts blank.
      EXPECT_EQ(clip(field_text(record.surname)), "");
      return insert(record, c.surname);
    });
    ListResult result = run_list(setup);
    ASSERT_EQ(person.seen.size(), 2u);
    EXPECT_EQ(person.seen[1].surnames, c.page);
    EXPECT_EQ(person.seen[1].selected, c.selected);
    EXPECT_EQ(result.response, ui::kResponseCompleted);
  }
}

// Deleting Clark on row 3 moves Davis into row 3. Deleting Evans from row 5 brings in Fisher at
// the bottom, but the highlight goes to Davis on row 4. Deleting Smith at the end of the table
// pulls in Green at the top, and Lewis on row 5 is highlighted.
TEST_F(BrowseUpdate, DeletingHighlightsTheRowThatTookItsPlaceOrTheNewLastRow) {
  struct Case {
    const char* what;
    // The moves that put the highlight on the user to delete; the Delete press is added in the
    // loop.
    std::vector<Step> to;
    std::vector<std::string> page;
    int selected;
  } cases[] = {
      {"a middle row", {pick(3)}, {"Adams", "Baker", "Davis", "Evans", "Fisher"}, 3},
      {"the last row of the page", {pick(5)}, {"Adams", "Baker", "Clark", "Davis", "Fisher"}, 4},
      {"the last row of the table", {act(Act::Bottom)}, {"Green", "Harris", "Jones", "King", "Lewis"}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case needs the full twelve again. The file names are set anew after the reset, and
    // emptying the table first makes add_operators() number from 1.
    reset_library_state();
    set_file_names();
    sqlite3_exec_on(ward_db(), "DELETE FROM ope");
    add_operators(kTwelve);
    person = ListPerson{};
    person.steps.assign(c.to.begin(), c.to.end());
    person.steps.push_back(act(Act::Press, kDelete));
    ListSetup setup;
    // erase() gets no record: it works on the one the list's re-read has just made current in this
    // handle.
    setup.form = form_that([] { return store::erase(operators_table.handle); });
    ListResult result = run_list(setup);
    const Seen& end = person.seen.back();
    EXPECT_EQ(end.surnames, c.page);
    EXPECT_EQ(end.selected, c.selected);
    // The record must follow the highlight to the new row and not keep the deleted user.
    EXPECT_EQ(clip(field_text(result.record.surname)), c.page[c.selected - 1]);
  }
}

TEST_F(BrowseUpdate, DeletingTheOnlyUserLeavesAnEmptyListWithChangeAndDeleteDisabled) {
  add_operators({"Adams"});
  // The second Delete reaches a list that is already empty, so the form must not be called for it.
  person.steps = {key(ui::Key::Delete), key(ui::Key::Delete)};
  ListSetup setup;
  setup.form = form_that([] { return store::erase(operators_table.handle); });
  ListResult result = run_list(setup);
  ASSERT_EQ(person.seen.size(), 3u);
  EXPECT_TRUE(person.seen[0].change_enabled);
  EXPECT_TRUE(person.seen[1].surnames.empty());
  EXPECT_FALSE(person.seen[1].change_enabled);
  EXPECT_FALSE(person.seen[1].delete_enabled);
  EXPECT_FALSE(person.seen[1].scroll_bar);
  EXPECT_EQ(result.requests, std::vector<int32_t>{ui::kRequestDelete});  // the second did nothing
}

// Page down shows Fisher to King, so row 2 is Green, number 7. Renamed to Baxter he sorts between
// Baker and Clark, and the page is rebuilt with him on row 1. The second form call, for Evans on
// row 4, cancels and must leave page and highlight alone.
TEST_F(BrowseUpdate, AChangeRebuildsAtTheChangedUserAndACancelLeavesThePage) {
  add_operators(kTwelve);
  person.steps = {act(Act::PageDown), pick(2), key(ui::Key::CtrlEnter), pick(4), key(ui::Key::CtrlEnter)};
  int calls = 0;
  ListSetup setup;
  setup.form = [&](int32_t) -> int32_t {
    if (++calls == 1) {
      // The sync re-read the whole record: its number is there.
      EXPECT_EQ(record.number, 7);
      EXPECT_EQ(clip(field_text(record.surname)), "Green");
      set_field(record.surname, "Baxter");
      return store::put(operators_table.handle, &record) == 0 ? ui::kResponseCompleted : 0;
    }
    return ui::kResponseCancelled;
  };
  ListResult result = run_list(setup);
  ASSERT_EQ(person.seen.size(), 6u);
  EXPECT_EQ(person.seen[3].surnames,
            (std::vector<std::string>{"Baxter", "Clark", "Davis", "Evans", "Fisher"}));
  EXPECT_EQ(person.seen[3].selected, 1);
  EXPECT_EQ(person.seen[5].surnames, person.seen[3].surnames);
  EXPECT_EQ(person.seen[5].selected, 4);
  // The window answers with the last form's response, although the first change was completed.
  EXPECT_EQ(result.response, ui::kResponseCancelled);
}

// Row 2 is Baker, number 2. The form's put() is measured against the copy read just before the
// form opened; as the stored first name has become "Bob" since, it must refuse instead of
// overwriting that change. The SQL value is padded because the column holds fixed-width fields.
TEST_F(BrowseUpdate, TheReReadBeforeAButtonArmsChangeDetection) {
  add_operators(kTwelve);
  person.steps = {pick(2), key(ui::Key::CtrlEnter)};
  int32_t put_result = -1;
  ListSetup setup;
  setup.form = [&](int32_t) {
    // Another station renames Baker while the form is open.
    sqlite3_exec_on(ward_db(), "UPDATE ope SET firstname = CAST('" + padded("Bob", kFirstNameWidth) +
                                   "' AS BLOB) WHERE number = 2");
    set_field(record.firstname, "Robert");
    put_result = store::put(operators_table.handle, &record);
    return ui::kResponseCancelled;
  };
  run_list(setup);
  EXPECT_EQ(put_result, store::kRecordChanged);
}

TEST_F(BrowseUpdate, TheContextMenuFollowsThePageAndPressesTheChosenButton) {
  add_operators(kTwelve);
  ListSetup setup;
  setup.form = [](int32_t) { return ui::kResponseCancelled; };
  // Item 2 Change, item 4 Select (disabled in browse mode), then dismissed.
  person.steps = {act(Act::RightClick, 2), act(Act::RightClick, 4), act(Act::RightClick, 0)};
  ListResult result = run_list(setup);
  ASSERT_EQ(person.menus.size(), 3u);
  // A tilde marks a disabled item and "-" is a separator that takes no number, which makes Select
  // item 4.
  EXPECT_EQ(person.menus[0], "&Insert|&Change|&Delete|-|~&Select");
  EXPECT_EQ(result.requests, std::vector<int32_t>{ui::kRequestChange});
  EXPECT_EQ(result.response, ui::kResponseCancelled);
}

// Choosing item 1 tells the menu kinds apart. The standard menu opens the form even on an empty
// list, the empty menu is shown with no text and starts nothing, and without a menu the person is
// not asked at all, so `menus` stays empty.
TEST_F(BrowseUpdate, ContextMenuTextsForEmptyListsSelectModeAndMenulessLists) {
  struct Case {
    const char* what;
    bool users;
    int32_t request;
    ui::browse::MenuKind menu;
    std::vector<std::string> shown;
  } cases[] = {
      {"empty list", false, ui::kRequestNone, ui::browse::MenuKind::Standard,
       {"&Insert|~&Change|~&Delete|-|~&Select"}},
      {"empty list in select mode", false, ui::kRequestSelect, ui::browse::MenuKind::Standard,
       {"&Insert|~&Change|~&Delete|-|~&Select"}},
      {"select mode with rows", true, ui::kRequestSelect, ui::browse::MenuKind::Standard,
       {"&Insert|&Change|&Delete|-|&Select"}},
      {"a menu without items", true, ui::kRequestNone, ui::browse::MenuKind::Empty, {""}},
      {"no menu", true, ui::kRequestNone, ui::browse::MenuKind::None, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starts each case from an empty table, so `users` alone decides whether there are rows.
    sqlite3_exec_on(ward_db(), "DELETE FROM ope");
    if (c.users) add_operators(kTwelve);
    person = ListPerson{};
    person.steps = {act(Act::RightClick, 1)};
    ListSetup setup;
    setup.request = c.request;
    setup.menu = c.menu;
    int forms = 0;
    setup.form = [&](int32_t) {
      ++forms;
      return ui::kResponseCancelled;
    };
    run_list(setup);
    EXPECT_EQ(person.menus, c.shown);
    // Item 1 is Insert wherever the menu has it.
    EXPECT_EQ(forms, c.menu == ui::browse::MenuKind::Standard ? 1 : 0);
  }
}

TEST_F(BrowseUpdate, AReadErrorOtherThanTheEndShowsTheRetrievalWarningAndClosesTheWindow) {
  add_operators(kTwelve);
  // Renaming the table after the first page has been read makes the next fetch fail with a real
  // driver error, not with an end of file.
  auto table_taken_away = [this] { sqlite3_exec_on(ward_db(), "ALTER TABLE ope RENAME TO gone"); };
  person.steps = {after(table_taken_away, Act::PageDown), act(Act::LineDown)};
  ListResult result = run_list();
  EXPECT_EQ(person.seen.size(), 1u);  // no wait after the error: the window closed
  // Without this, TearDown() would report the unused step as a failure.
  person.steps.clear();               // the line down never came
  EXPECT_EQ(result.response, ui::kResponseCancelled);
  if (compatibility_build) {
    EXPECT_TRUE(person.boxes.empty());  // that build's catalogue lacks warning 35
    return;
  }
  ASSERT_EQ(person.boxes.size(), 1u);
  EXPECT_EQ(person.boxes[0].caption, "Record Retrieval Error");
  // The warning quotes the driver's own text and numeric code, and these differ between the two
  // databases.
  const std::string error =
      on_postgresql()
          ? "relation \"" + schema_of(ward_db()) + ".ope\" does not exist (SQLSTATE 42P01) (" +
                std::to_string(sqlstate("42P01")) + ")"
          : "no such table: ope (1)";
  EXPECT_EQ(person.boxes[0].text, "Error: (" + error +
                                      ") attempting to access a record from the wd_operators file.  Returning to "
                                      "previous window.");
}

// Rows that show each user's level in application 7, creating the level
// records that are missing, in the page's transaction.
ListSetup level_rows() {
  ListSetup setup;
  // Makes the page fill run in a transaction, which building these rows needs because get_access()
  // may store a record.
  setup.fill_writes = true;
  setup.build_row = [](const void* record) {
    const auto& r = *static_cast<const OperatorRecord*>(record);
    const int32_t level = get_access(7, r.number, kLevelHash);
    // The level takes the first column; the surname stays in the second, where ListPerson reads
    // it.
    return ui::browse::PageRow{{std::to_string(level), std::string(clip(field_text(r.surname)))}, {}, {}};
  };
  return setup;
}

TEST_F(BrowseUpdate, AFillThatCreatesAccessRecordsCreatesThemForTheRowsShownOnly) {
  add_operators(kTwelve);
  // The access table must be open before the list, since the first page already reads levels
  // through it.
  ASSERT_EQ(open_or_create(access_table), 0);
  ListSetup setup = level_rows();
  person.steps = {act(Act::PageDown)};
  run_list(setup);
  ASSERT_EQ(person.seen.size(), 2u);
  EXPECT_EQ(person.seen[1].surnames, names(6, 10));
  std::vector<int16_t> with_level;
  for (const AccessRecord& r : all_access(data))
    if (r.application == 7 && r.hashnumber == kLevelHash) with_level.push_back(r.operator_number);
  // The opening page covers numbers 1 to 5 and page down 6 to 10. Lewis and Smith, 11 and 12, were
  // not shown and must have no level record.
  EXPECT_EQ(with_level, (std::vector<int16_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
}

// Rows built outside the page's transaction could create records unguarded
// and show values that were never stored: a fill that cannot start its
// transaction fails as a failed read does.
TEST_F(BrowseUpdate, AFillThatWritesAndCannotStartItsTransactionShowsTheLock) {
  LockHolder other(ward_db());  // before any connection
  add_operators(kTwelve);
  store::configure(test::test_store_options(store::Options{false, 100}));
  ASSERT_EQ(open_or_create(access_table), 0);
  ListSetup setup = level_rows();
  // Taken after the operators are added and the access table exists, so the lock meets the list's
  // fill and not the preparation.
  ASSERT_TRUE(other.hold());
  const ListResult result = run_list(setup);
  // Released before the checks, which read the access records from the same data.
  other.release();
  // The person is asked nothing because the fill fails before the first wait, so no steps are
  // queued either.
  EXPECT_TRUE(person.seen.empty()) << "the list closes without showing rows";
  EXPECT_EQ(result.response, ui::kResponseCancelled);
  EXPECT_TRUE(all_access(data).empty()) << "no level record was made";
  if (compatibility_build) {
    EXPECT_TRUE(person.boxes.empty());  // that build's catalogue lacks warning 35
    return;
  }
  ASSERT_EQ(person.boxes.size(), 1u);
  EXPECT_EQ(person.boxes[0].caption, "Record Retrieval Error");
  EXPECT_NE(person.boxes[0].text.find("(" + locked_text() + ")"), std::string::npos) << person.boxes[0].text;
}

// Even numbers leave six users: Baker, Davis, Fisher, Harris, King and Smith. Page down finds just
// Smith, shifts by one and moves the highlight down by the missing four, from row 1 to row 5. Line
// up from row 1 then brings Baker back. Typing C would find Clark, number 3, but the filter passes
// him over and the page starts at Davis.
TEST_F(BrowseUpdate, ARowFilterSkipsRecordsWithoutCountingThem) {
  add_operators(kTwelve);
  ListSetup setup;
  setup.filter = [](const void* record) { return static_cast<const OperatorRecord*>(record)->number % 2 == 0; };
  person.steps = {act(Act::PageDown), pick(1), act(Act::LineUp), act(Act::Type, 'C')};
  run_list(setup);
  ASSERT_EQ(person.seen.size(), 5u);
  const std::vector<std::string> even = {"Baker", "Davis", "Fisher", "Harris", "King"};
  EXPECT_EQ(person.seen[0].surnames, even);
  EXPECT_EQ(person.seen[1].surnames,
            (std::vector<std::string>{"Davis", "Fisher", "Harris", "King", "Smith"}));
  EXPECT_EQ(person.seen[1].thumb, 100);
  EXPECT_EQ(person.seen[1].selected, 5);  // short by four
  EXPECT_EQ(person.seen[3].surnames, even);
  EXPECT_EQ(person.seen[4].surnames, person.seen[1].surnames);  // Clark is skipped: Davis
  EXPECT_EQ(person.seen[4].selected, 1);
}

}  // namespace
}  // namespace warden::test
