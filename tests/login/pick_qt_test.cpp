// The "List of Users" pick list on the real Qt backend, offscreen: built at
// its dialog-unit places in the default font, a page that fits the list,
// and a user picked with the mouse and Select (screenshots in
// <tmp>/warden-qt-screens).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "access/access.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "login/pick_operator.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_list.h"
#include "ui/window_request.h"

namespace warden {
namespace {

using test::child_with_text;
using test::children_of;
using test::mouse;
using test::pixels;
using test::units;
namespace qt = ui::qt;

// SetUp asserts that the first application registered gets this number, because the pick and the
// access checks after it both use it.
constexpr int32_t kPayroll = 1;

// Starts each test from a new security file with the first application registered and no users. A
// test adds its own users, so the record numbers it expects start from an empty table.
class PickQt : public test::QtWardenTest {
 protected:
  void SetUp() override {
    QtWardenTest::SetUp();
    create_security_file();
    // A wrong number here is a fatal failure, and gtest then skips the test body, so the pick
    // never runs against another application.
    ASSERT_EQ(first_login_state(), kPayroll);
  }
};

TEST_F(PickQt, TheListStandsAtItsPlacesAndTheClickedUserIsPicked) {
  // Fifteen names, more than one page of the list holds. They are already in surname order, so the
  // row of a name and its record number go together: Clark is at index 2 and is user number 3.
  const char* surnames[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Fisher", "Green", "Harris",
                            "Jones", "King",  "Lewis", "Moore", "Nash",  "Owen",   "Price"};
  test::add_users_named(data, {std::begin(surnames), std::end(surnames)});

  // Stays false if the dialog callback never runs or if one of its ASSERTs returns early. Such a
  // return leaves only the lambda, not the test.
  bool checked = false;
  // The callback has to be registered before run_pick_operator is called, since that call returns
  // only when the window is finished with.
  test::when_dialog("List of Users", [&](QDialog* dialog) {
    if (!compatibility_build) {
      EXPECT_EQ(dialog->font().family(), "Arial");
    }
    // The outer size is a minimum, while the places of the controls inside are checked exactly.
    // The list below is also exact in height but may be wider.
    EXPECT_GE(dialog->width(), units(dialog, 190, 166).width());
    EXPECT_GE(dialog->height(), units(dialog, 190, 166).height());
    auto lists = children_of<qt::ListControl>(dialog);
    ASSERT_EQ(lists.size(), 1u);
    EXPECT_EQ(lists[0]->pos(), pixels(dialog, 10, 7));
    EXPECT_EQ(lists[0]->height(), units(dialog, 169, 113).height());
    EXPECT_GE(lists[0]->width(), units(dialog, 169, 113).width());
    QPushButton* select = child_with_text<QPushButton>(dialog, "Select");
    QPushButton* cancel = child_with_text<QPushButton>(dialog, "Cancel");
    ASSERT_NE(select, nullptr);
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(select->geometry(), QRect(pixels(dialog, 38, 132), units(dialog, 47, 17)));
    EXPECT_EQ(cancel->geometry(), QRect(pixels(dialog, 105, 132), units(dialog, 47, 17)));
    EXPECT_TRUE(select->isVisible() && select->isEnabled());
    QLabel* hint = child_with_text<QLabel>(dialog, "Selected user will get Supervisor status");
    ASSERT_NE(hint, nullptr);
    EXPECT_EQ(hint->pos(), pixels(dialog, 13, 153));
    bool logo = false;
    // The logo has no text to search for, so it is recognised by having a picture and standing at
    // its place.
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (!label->pixmap().isNull() && label->pos() == pixels(dialog, 171, 150)) logo = true;
    EXPECT_TRUE(logo);
    auto regions = children_of<qt::ClickRegion>(dialog);
    ASSERT_EQ(regions.size(), 1u);
    // The click region exists in both builds. The compatibility build only hides it.
    EXPECT_EQ(regions[0]->isVisible(), !compatibility_build);

    qt::PageView* view = lists[0]->view();
    EXPECT_EQ(view->headerItem()->text(0), "First Name");
    EXPECT_EQ(view->headerItem()->text(1), "Surname");
    EXPECT_GE(view->columnWidth(0), pixels(dialog, 91, 0).x());
    EXPECT_EQ(dialog->focusWidget(), view) << "the focus is on the list";
    // At least eight rows but fewer than the fifteen users: the list loads one page, not the whole
    // table. The loop below then checks that no loaded row is cut off at the bottom.
    ASSERT_GE(view->topLevelItemCount(), 8);
    EXPECT_LT(view->topLevelItemCount(), 15);
    for (int r = 0; r < view->topLevelItemCount(); ++r)
      EXPECT_LE(view->visualItemRect(view->topLevelItem(r)).bottom(), view->viewport()->rect().bottom())
          << "row " << r + 1 << " is in view";
    EXPECT_EQ(view->topLevelItem(2)->text(1), "Clark");
    test::screenshot(dialog, compatibility_build ? "pick_operator_compat.png" : "pick_operator.png");
    checked = true;

    // Clark is clicked, then Select once the list has taken the click.
    test::click_at(dialog,
                   view->viewport()->mapTo(dialog, view->visualItemRect(view->topLevelItem(2)).center()));
    // The same dialog is waited for a second time by its caption, so Select is pressed in a later
    // callback, not in this one.
    test::when_dialog("List of Users",
                      [](QDialog* again) { child_with_text<QPushButton>(again, "Select")->click(); });
  });
  EXPECT_EQ(run_pick_operator(kPayroll), ui::kResponseCompleted);
  EXPECT_TRUE(checked);
  // Clark's row index 2 plus one gives user number 3.
  EXPECT_EQ(test::stored_access(data, kPayroll, 3, kLevelHash), kSupervisor);
  EXPECT_EQ(test::all_access(data).size(), 1u) << "nobody else got a record";
}

}  // namespace
}  // namespace warden
