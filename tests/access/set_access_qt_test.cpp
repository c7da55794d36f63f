// The "Set User Access" window on the real Qt backend, offscreen: built at
// its dialog-unit places in the default font, its two column groups headed
// by the caller's titles, a page that fits the list, and a right switched by
// a real double click and by the space bar (screenshots in
// <tmp>/warden-qt-screens).
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include "access/access.h"
#include "access/set_access.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/qt/qt_backend.h"
#include "warden/warden.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_list.h"

namespace warden {
namespace {

using test::child_with_text;
using test::children_of;
using test::mouse;
using test::pixels;
using test::units;
namespace qt = ui::qt;

constexpr int32_t kPayroll = 1;

// The centre of a cell of the list, in its viewport's pixels (column 0-based).
QPoint cell(qt::PageView* view, int row, int column) {
  const QRect line = view->visualItemRect(view->topLevelItem(row));
  const int x = view->header()->sectionViewportPosition(column) + view->header()->sectionSize(column) / 2;
  return QPoint(x, line.center().y());
}

class SetAccessQt : public test::QtWardenTest {
 protected:
  void SetUp() override {
    QtWardenTest::SetUp();
    create_security_file();
    ASSERT_EQ(first_login_state(), kPayroll);
  }
};

TEST_F(SetAccessQt, TheWindowStandsAtItsPlacesAndADoubleClickOrSpaceSwitchesARight) {
  // Fifteen Operators, more than a page; the first has Add, the second nothing.
  const char* surnames[] = {"Adams", "Baker", "Clark", "Davis", "Evans", "Fisher", "Green", "Harris",
                            "Jones", "King",  "Lewis", "Moore", "Nash",  "Owen",   "Price"};
  test::add_users_named(data, {std::begin(surnames), std::end(surnames)});
  for (int16_t n = 1; n <= 15; ++n) test::set_access(data, kPayroll, n, kLevelHash, kOperator);
  test::ensure_user_numbered(data, 99, kPayroll, kSupervisor);
  put_session(Session{kPayroll, 99, kSupervisor, 0, "SUE"});
  AreaMiss miss;
  const int32_t orders = find_or_register_area(kPayroll, "ORDERS", miss);
  test::set_access(data, kPayroll, 1, static_cast<int16_t>(orders), 1);

  bool checked = false, switched_seen = false;
  test::when_dialog("Set User Access", [&](QDialog* dialog) {
    if (!compatibility_build) {
      EXPECT_EQ(dialog->font().family(), "Arial");
    }
    EXPECT_GE(dialog->width(), units(dialog, 347, 161).width());
    EXPECT_GE(dialog->height(), units(dialog, 347, 161).height());
    auto lists = children_of<qt::ListControl>(dialog);
    ASSERT_EQ(lists.size(), 1u);
    qt::ListControl* list = lists[0];
    EXPECT_EQ(list->pos(), pixels(dialog, 5, 6));
    EXPECT_EQ(list->height(), units(dialog, 337, 129).height());
    EXPECT_GE(list->width(), units(dialog, 337, 129).width());
    QPushButton* ok = child_with_text<QPushButton>(dialog, "Ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->geometry(), QRect(pixels(dialog, 147, 141), units(dialog, 47, 17)));
    bool logo = false;
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (!label->pixmap().isNull() && label->pos() == pixels(dialog, 329, 145)) logo = true;
    EXPECT_TRUE(logo);
    auto regions = children_of<qt::ClickRegion>(dialog);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0]->isVisible(), !compatibility_build) << "no About window in the compatibility build";

    // Two column groups; the access columns headed by the titles, 6 characters each.
    EXPECT_EQ(children_of<qt::GroupBand>(dialog).size(), 1u);
    qt::PageView* view = list->view();
    ASSERT_EQ(view->columnCount(), 9);
    const QStringList headers = {"",       "Add   ", "Edit  ", "Delete", "      ",
                                 "      ", "      ", "      ", "      "};
    for (int c = 0; c < 9; ++c) EXPECT_EQ(view->headerItem()->text(c), headers[c]) << "column " << c;
    // The definition's widths, widened where a title needs more.
    EXPECT_GE(view->columnWidth(0), pixels(dialog, compatibility_build ? 100 : 107, 0).x());
    for (int c = 1; c < 8; ++c) {
      EXPECT_GE(view->columnWidth(c), pixels(dialog, compatibility_build ? 25 : 27, 0).x());
      EXPECT_GE(view->columnWidth(c), view->header()->sectionSizeHint(c)) << "column " << c;
    }

    // A full page, every row of it in view.
    ASSERT_GE(view->topLevelItemCount(), 8);
    EXPECT_LT(view->topLevelItemCount(), 15);
    for (int r = 0; r < view->topLevelItemCount(); ++r)
      EXPECT_LE(view->visualItemRect(view->topLevelItem(r)).bottom(), view->viewport()->rect().bottom())
          << "row " << r + 1 << " is in view";
    EXPECT_EQ(view->topLevelItem(0)->text(0), "Pat Adams");
    EXPECT_EQ(view->topLevelItem(0)->text(1), "Yes");
    EXPECT_EQ(view->topLevelItem(0)->text(2), "No");
    EXPECT_EQ(view->topLevelItem(0)->text(4), "");
    test::screenshot(dialog, compatibility_build ? "set_access_compat.png" : "set_access.png");
    checked = true;

    // Adams gets Edit by a double click on its cell, then Baker Add by a
    // click and the space bar; each once the window has taken the last.
    const QPoint edit = cell(view, 0, 2);
    mouse(view->viewport(), QEvent::MouseButtonPress, edit);
    mouse(view->viewport(), QEvent::MouseButtonRelease, edit);
    mouse(view->viewport(), QEvent::MouseButtonDblClick, edit);
    mouse(view->viewport(), QEvent::MouseButtonRelease, edit);
    test::when_dialog("Set User Access", [&](QDialog* again) {
      qt::PageView* shown = children_of<qt::ListControl>(again)[0]->view();
      EXPECT_EQ(shown->topLevelItem(0)->text(2), "Yes");
      const QPoint add = cell(shown, 1, 1);
      mouse(shown->viewport(), QEvent::MouseButtonPress, add);
      mouse(shown->viewport(), QEvent::MouseButtonRelease, add);
      test::when_dialog("Set User Access", [&](QDialog* third) {
        qt::PageView* now = children_of<qt::ListControl>(third)[0]->view();
        QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ");
        QApplication::sendEvent(now, &space);
        test::when_dialog("Set User Access", [&](QDialog* last) {
          qt::PageView* after = children_of<qt::ListControl>(last)[0]->view();
          EXPECT_EQ(after->topLevelItem(0)->text(2), "Yes");
          EXPECT_EQ(after->topLevelItem(1)->text(1), "Yes");
          test::screenshot(
              last, compatibility_build ? "set_access_switched_compat.png" : "set_access_switched.png");
          switched_seen = true;
          child_with_text<QPushButton>(last, "Ok")->click();
        });
      });
    });
  });
  WD_SETACCESS(kPayroll, "Orders", -1, "Add|Edit|Delete", -1);
  EXPECT_TRUE(checked);
  EXPECT_TRUE(switched_seen);
  EXPECT_EQ(test::stored_access(data, kPayroll, 1, static_cast<int16_t>(orders)), 1 | 2);
  EXPECT_EQ(test::stored_access(data, kPayroll, 2, static_cast<int16_t>(orders)), 1);
}

}  // namespace
}  // namespace warden
