// Locating on a real Operators table: a character typed on the list, the
// first page of select mode, and the forced rebuild when the window regains
// the focus. Twelve operators, five rows to a page.
#include <gtest/gtest.h>

#include "common/text.h"
#include "store/security_tables.h"
#include "support/tamper.h"
#include "ui/browse_testing.h"

namespace warden::test {
namespace {

class BrowseLocate : public BrowseTest {};

struct LocateCase {
  const char* what;
  char typed;
  int first, last;     // rows shown, as indexes of kTwelve
  int selected;
};

TEST_F(BrowseLocate, ATypedCharacterRebuildsThePageAtTheFirstSurnameNotLess) {
  const LocateCase cases[] = {
      {"an exact initial starts the page there", 'D', 4, 8, 1},
      {"an initial nobody has goes to the next surname", 'I', 8, 12, 2},
      {"near the end the page is completed with the records before", 'K', 8, 12, 3},
      {"beyond the last surname: the last page, its last row", 'z', 8, 12, 5},
      {"before every surname: the first page", '0', 1, 5, 1},
  };
  add_operators(kTwelve);
  for (const LocateCase& c : cases) {
    SCOPED_TRACE(c.what);
    person = ListPerson{};
    person.steps = {act(Act::PageDown), act(Act::Type, c.typed)};
    ListResult result = run_list();
    ASSERT_EQ(person.seen.size(), 3u);
    EXPECT_EQ(person.seen[2].surnames, names(c.first, c.last));
    EXPECT_EQ(person.seen[2].selected, c.selected);
    // The highlighted user is the one in the record buffer.
    EXPECT_EQ(clip(field_text(result.record.surname)), kTwelve[c.first + c.selected - 2]);
  }
}

TEST_F(BrowseLocate, ASpaceOrAKeyWithoutActionChangesNothing) {
  add_operators(kTwelve);
  person.steps = {act(Act::PageDown), pick(3), act(Act::Type, ' '), key(ui::Key::Space)};
  run_list();
  ASSERT_EQ(person.seen.size(), 5u);
  for (int i = 3; i <= 4; ++i) {
    EXPECT_EQ(person.seen[i].surnames, names(6, 10));
    EXPECT_EQ(person.seen[i].selected, 3);
  }
}

TEST_F(BrowseLocate, SelectModeOpensAtTheUserInTheRecordBufferAndSelectReturnsHim) {
  add_operators(kTwelve);
  store::clear(kOperatorsTable, &record);
  set_field(record.surname, "Green");
  person.steps = {act(Act::LineDown), key(ui::Key::DoubleClick)};
  ListSetup setup;
  setup.request = ui::kRequestSelect;
  ListResult result = run_list(setup);
  ASSERT_EQ(person.seen.size(), 2u);  // the double click closed the window
  EXPECT_EQ(person.seen[0].surnames, names(7, 11));
  EXPECT_EQ(person.seen[0].selected, 1);
  EXPECT_TRUE(person.seen[0].select_shown);
  EXPECT_EQ(result.response, ui::kResponseCompleted);
  EXPECT_EQ(clip(field_text(result.record.surname)), "Harris");
  EXPECT_EQ(result.record.number, 8);  // the full record, re-read by the sync
  EXPECT_TRUE(result.requests.empty());
}

TEST_F(BrowseLocate, BrowseModeHidesSelectAndClosingAnswersCancelled) {
  add_operators(kTwelve);
  person.steps = {key(ui::Key::DoubleClick), act(Act::Press, kSelect), act(Act::Press, kClose)};
  ListSetup setup;
  setup.request = ui::kRequestNone;
  setup.form = [](int32_t) { return ui::kResponseCancelled; };
  ListResult result = run_list(setup);
  EXPECT_FALSE(person.seen[0].select_shown);
  // The double click asked for a change; the hidden Select did nothing.
  EXPECT_EQ(result.requests, std::vector<int32_t>{ui::kRequestChange});
  EXPECT_EQ(person.seen.size(), 3u);
  EXPECT_EQ(result.response, ui::kResponseCancelled);
}

TEST_F(BrowseLocate, RegainingTheFocusRebuildsAtTheHighlightedUserWithOtherStationsChanges) {
  add_operators(kTwelve);
  auto another_station_adds = [this] { add_operators({"Dunn"}); };
  person.steps = {pick(3), after(another_station_adds, Act::Wait), act(Act::Focus), act(Act::PageDown)};
  run_list();
  ASSERT_EQ(person.seen.size(), 5u);
  EXPECT_EQ(person.seen[2].surnames, names(1, 5));  // not yet seen
  EXPECT_EQ(person.seen[3].surnames,
            (std::vector<std::string>{"Clark", "Davis", "Dunn", "Evans", "Fisher"}));
  EXPECT_EQ(person.seen[3].selected, 1);
  EXPECT_EQ(person.seen[4].surnames, names(7, 11));
}

}  // namespace
}  // namespace warden::test
