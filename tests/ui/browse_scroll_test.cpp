// Scrolling a page over a real Operators table: line and page moves at both
// ends, jumps to top and bottom, thumb drags, and tables smaller than a page.
// Twelve operators, five rows to a page, unless a case says otherwise.
#include <gtest/gtest.h>

#include "common/text.h"
#include "support/tamper.h"
#include "ui/browse_testing.h"

namespace warden::test {
namespace {

using ui::Key;

struct ScrollCase {
  const char* what;
  std::vector<Step> steps;
  int first, last;  // rows shown at the end, as indexes of kTwelve
  int selected;
  int thumb;
};


class BrowseScroll : public BrowseTest {};

TEST_F(BrowseScroll, LinePageAndEndMovesShowTheRightPageHighlightAndThumb) {
  const ScrollCase cases[] = {
      {"opening shows the first page", {}, 1, 5, 1, 0},
      {"line down inside the page moves only the highlight", {act(Act::LineDown), act(Act::LineDown)}, 1, 5, 3, 50},
      {"line down on the bottom row fetches one row", {pick(5), act(Act::LineDown)}, 2, 6, 5, 50},
      {"line up on row 1 at the start leaves the page, thumb 0", {act(Act::LineUp)}, 1, 5, 1, 0},
      {"line up on row 1 further down fetches one row", {act(Act::PageDown), act(Act::LineUp)}, 5, 9, 1, 50},
      {"line down on the last row at the end leaves the page, thumb 100",
       {act(Act::Bottom), act(Act::LineDown)}, 8, 12, 5, 100},
      {"page down keeps the highlighted line", {pick(2), act(Act::PageDown)}, 6, 10, 2, 50},
      {"page down short by three moves the highlight down by the shortfall",
       {pick(2), act(Act::PageDown), act(Act::PageDown)}, 8, 12, 5, 100},
      {"page up at the start puts the highlight on row 1", {pick(4), act(Act::PageUp)}, 1, 5, 1, 0},
      {"page up short moves the highlight up by the shortfall",
       {act(Act::Bottom), pick(4), act(Act::PageUp), act(Act::PageUp)}, 1, 5, 1, 0},
      {"page up from the last page", {act(Act::Bottom), act(Act::PageUp)}, 3, 7, 5, 50},
      {"to bottom shows the last page with its last row", {act(Act::Bottom)}, 8, 12, 5, 100},
      {"to top after the bottom", {act(Act::Bottom), act(Act::Top)}, 1, 5, 1, 0},
      {"dragging the thumb to the bottom", {act(Act::Drag, 100)}, 8, 12, 5, 100},
      {"dragging the thumb to the very top", {act(Act::Bottom), act(Act::Drag, 1)}, 1, 5, 1, 0},
      {"dragging the thumb anywhere else changes nothing",
       {act(Act::PageDown), act(Act::Drag, 60), act(Act::Drag, 99)}, 6, 10, 1, 50},
  };
  add_operators(kTwelve);
  for (const ScrollCase& c : cases) {
    SCOPED_TRACE(c.what);
    person = ListPerson{};
    person.steps.assign(c.steps.begin(), c.steps.end());
    run_list();
    ASSERT_EQ(person.seen.size(), c.steps.size() + 1);
    const Seen& end = person.seen.back();
    EXPECT_EQ(end.surnames, names(c.first, c.last));
    EXPECT_EQ(end.selected, c.selected);
    EXPECT_EQ(end.thumb, c.thumb);
    EXPECT_TRUE(end.scroll_bar);
  }
}

TEST_F(BrowseScroll, PageDownWithThreeRecordsAfterThePageShiftsByThree) {
  // Thirteen operators: after page 6..10 only 11, 12 and 13 remain.
  std::vector<std::string> thirteen = kTwelve;
  thirteen.push_back("Young");
  add_operators(thirteen);
  person.steps = {pick(1), act(Act::PageDown), act(Act::PageDown),
                  act(Act::Top), act(Act::PageDown), pick(4), act(Act::PageDown)};
  run_list();
  ASSERT_EQ(person.seen.size(), 8u);
  EXPECT_EQ(person.seen[2].surnames, names(6, 10));
  // Shifted by three, short by two: the highlight goes from row 1 to row 3.
  EXPECT_EQ(person.seen[3].surnames,
            (std::vector<std::string>{"Jones", "King", "Lewis", "Smith", "Young"}));
  EXPECT_EQ(person.seen[3].selected, 3);
  EXPECT_EQ(person.seen[3].thumb, 100);
  // The same shortfall from row 4 stops at the last row.
  EXPECT_EQ(person.seen[6].selected, 4);
  EXPECT_EQ(person.seen[7].selected, 5);
  EXPECT_EQ(person.seen[7].surnames, person.seen[3].surnames);
}

TEST_F(BrowseScroll, FewerRecordsThanAPageShowAllWithoutScrollBarAndThumbAtTop) {
  add_operators({"Jones", "Adams", "King"});
  person.steps = {act(Act::LineDown), act(Act::LineDown), act(Act::LineDown), act(Act::PageDown),
                  act(Act::Bottom), act(Act::PageUp)};
  run_list();
  for (const Seen& seen : person.seen) {
    EXPECT_EQ(seen.surnames, (std::vector<std::string>{"Adams", "Jones", "King"}));
    EXPECT_FALSE(seen.scroll_bar);
    EXPECT_EQ(seen.thumb, 0);
  }
  EXPECT_EQ(person.seen[2].selected, 3);  // two line moves inside the page
  EXPECT_EQ(person.seen[3].selected, 3);  // no row below the last
  EXPECT_EQ(person.seen[5].selected, 3);  // to bottom: the last row
  EXPECT_EQ(person.seen[6].selected, 1);  // page up short by five
}

TEST_F(BrowseScroll, AnEmptyTableShowsNothingAndOnlyInsertWorks) {
  int forms = 0;
  ListSetup setup;
  setup.form = [&](int32_t) {
    ++forms;
    return ui::kResponseCancelled;
  };
  person.steps = {act(Act::LineDown), act(Act::PageDown), act(Act::Bottom), act(Act::Drag, 100),
                  key(Key::Delete), key(Key::DoubleClick),
                  key(Key::CtrlEnter), act(Act::Type, 'S'), key(Key::Insert)};
  ListResult result = run_list(setup);
  for (const Seen& seen : person.seen) {
    EXPECT_TRUE(seen.surnames.empty());
    EXPECT_EQ(seen.selected, 0);
    EXPECT_FALSE(seen.change_enabled);
    EXPECT_FALSE(seen.delete_enabled);
    EXPECT_FALSE(seen.scroll_bar);
    EXPECT_EQ(seen.thumb, 0);
  }
  EXPECT_EQ(forms, 1);
  EXPECT_EQ(result.requests, std::vector<int32_t>{ui::kRequestInsert});
}

TEST_F(BrowseScroll, ScrollingReadsPastABoundaryRowThatAnotherStationDeleted) {
  add_operators(kTwelve);
  // The bottom row is deleted elsewhere before each line down: the record
  // that followed it is the next row, not skipped.
  auto delete_elsewhere = [this](const char* surname) {
    return [this, surname] {
      sqlite3_exec_on(ward_db(), "DELETE FROM ope WHERE surname = CAST('" + padded(surname, kSurnameWidth) +
                                     "' AS BLOB)");
    };
  };
  person.steps = {pick(5), after(delete_elsewhere("Evans"), Act::LineDown),
                  after(delete_elsewhere("Fisher"), Act::LineDown)};
  run_list();
  ASSERT_EQ(person.seen.size(), 4u);
  EXPECT_EQ(person.seen[2].surnames,
            (std::vector<std::string>{"Baker", "Clark", "Davis", "Evans", "Fisher"}));
  EXPECT_EQ(person.seen[3].surnames,
            (std::vector<std::string>{"Clark", "Davis", "Evans", "Fisher", "Green"}));
}

}  // namespace
}  // namespace warden::test
