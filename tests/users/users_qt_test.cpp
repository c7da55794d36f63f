// The user browse and the user form on the real Qt backend, offscreen: built
// at their dialog-unit places in the default font, a user added through the
// real widgets, and a few hundred users scrolled through the real scroll
// bar. Screenshots go to <tmp>/warden-qt-screens for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QTreeWidget>
#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "common/build_variant.h"
#include "common/text.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/qt/qt_backend.h"
#include "warden/warden.h"
#include "ui/qt/qt_list.h"
#include "users/operator_browse.h"
#include "users/users_testing.h"

namespace warden::test {
namespace {

using Step = std::function<void()>;

// Runs the steps one after another, each a little after the one before, so
// the windows have handled what the last one did.
void run_steps(std::shared_ptr<std::deque<Step>> steps) {
  QTimer::singleShot(40, [steps] {
    if (steps->empty()) return;
    Step step = std::move(steps->front());
    steps->pop_front();
    step();
    run_steps(steps);
  });
}

// The widget of type T standing at dialog-unit point (x, y) of the dialog.
template <typename T>
T* child_at(QDialog* dialog, QPoint at) {
  for (T* w : dialog->findChildren<T*>())
    if (w->mapTo(dialog, QPoint(0, 0)) == at) return w;
  return nullptr;
}

void screenshot(QWidget* widget, const std::string& name) {
  test::screenshot(widget, name + (compatibility_build ? "_compat.png" : ".png"));
}

QSize pixel_size(QWidget* dialog, int w, int h) { return units(dialog, w, h); }

// Windows and controls grow past their dialog units only where their
// contents need it.
void expect_at_least(QSize size, QSize least) {
  EXPECT_GE(size.width(), least.width());
  EXPECT_GE(size.height(), least.height());
}

std::vector<std::string> shown_surnames(ui::qt::ListControl* list) {
  std::vector<std::string> out;
  for (int r = 0; r < list->view()->topLevelItemCount(); ++r)
    out.push_back(list->view()->topLevelItem(r)->text(1).toStdString());
  return out;
}

class UsersQt : public UsersTest {
 protected:
  void SetUp() override {
    UsersTest::SetUp();
    on_qt.emplace(work);
    boss = add_person("boss", "Bea", "Boss", kSupervisor);
    logged_in(boss);
  }
  void TearDown() override {
    on_qt.reset();
    UsersTest::TearDown();
  }
  std::optional<OnQtBackend> on_qt;
  int16_t boss = 0;
};

TEST_F(UsersQt, TheBrowseAndTheFormStandAtTheirPlacesAndAddAUser) {
  add_person("olly", "Olly", "Orr", kOperator);
  bool browse_checked = false, form_checked = false, back_checked = false;
  when_dialog(kBrowse, [&](QDialog* d) {
    EXPECT_EQ(d->font().family(), "Arial") << "the default font is applied";
    expect_at_least(d->size(), pixel_size(d, 350, 163));
    auto* list = d->findChild<ui::qt::ListControl*>();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->pos(), pixels(d, 5, 10));
    EXPECT_EQ(list->height(), pixel_size(d, 339, 121).height());
    EXPECT_GE(list->width(), pixel_size(d, 339, 121).width()) << "wider where its columns need it";
    EXPECT_EQ(shown_surnames(list), (std::vector<std::string>{"Boss", "Orr"}));
    EXPECT_EQ(list->view()->topLevelItem(1)->text(3).toStdString(), "Operator");
    EXPECT_EQ(list->view()->columnCount(), compatibility_build ? 5 : 6);
    const struct {
      const char* text;
      int x;
    } buttons[] = {{"&Insert", 5}, {"&Change", 69}, {"&Delete", 134}, {"Close", 271}};
    for (const auto& b : buttons) {
      QPushButton* button = child_with_text<QPushButton>(d, b.text);
      ASSERT_NE(button, nullptr) << b.text;
      EXPECT_EQ(button->geometry(), QRect(pixels(d, b.x, 140), pixel_size(d, 47, 17))) << b.text;
    }
    EXPECT_FALSE(child_with_text<QPushButton>(d, "&Select")->isVisible());
    QLabel* logo = child_at<QLabel>(d, pixels(d, 331, 147));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->pixmap().isNull());
    screenshot(d, "user_browse");
    browse_checked = true;

    when_dialog(kForm, [&](QDialog* f) {
      expect_at_least(f->size(), pixel_size(f, 262, 155));
      QLineEdit* first = child_at<QLineEdit>(f, pixels(f, 70, 10));
      QLineEdit* surname = child_at<QLineEdit>(f, pixels(f, 70, 31));
      QLineEdit* login = child_at<QLineEdit>(f, pixels(f, 70, 52));
      QLineEdit* workgroup = child_at<QLineEdit>(f, pixels(f, 70, 96));
      ASSERT_TRUE(first && surname && login && workgroup);
      EXPECT_EQ(child_with_text<QLabel>(f, "&First Name")->pos(), pixels(f, 12, 10));
      // What stands right of an entry on its rows is moved as far as the
      // entry is wider than its dialog units, to show its widest text.
      QLabel* also = child_with_text<QLabel>(f, "This is also the");
      EXPECT_EQ(also->y(), pixels(f, 122, 50).y());
      EXPECT_GE(also->x(), pixels(f, 122, 50).x());
      EXPECT_GT(also->x(), login->geometry().right());
      EXPECT_EQ(child_with_text<QLabel>(f, "Record will be Added")->geometry(),
                QRect(pixels(f, 49, 139), pixel_size(f, 164, 10)));
      QGroupBox* level = f->findChild<QGroupBox*>();
      ASSERT_NE(level, nullptr);
      EXPECT_EQ(level->title(), compatibility_build ? "L&evel" : "Level");
      EXPECT_EQ(level->y(), pixels(f, 192, 10).y());
      EXPECT_GE(level->x(), pixels(f, 192, 10).x());
      EXPECT_GT(level->x(), first->geometry().right());
      EXPECT_GT(level->x(), also->geometry().right());
      expect_at_least(level->size(), pixel_size(f, 67, 62));
      QRadioButton* operator_radio = child_with_text<QRadioButton>(f, "Operator");
      ASSERT_NE(operator_radio, nullptr);
      EXPECT_TRUE(operator_radio->isChecked());
      EXPECT_EQ(operator_radio->mapTo(f, QPoint(0, 0)), level->pos() + pixels(f, 196, 33) - pixels(f, 192, 10));
      EXPECT_EQ(child_with_text<QPushButton>(f, "OK")->geometry(), QRect(pixels(f, 71, 119), pixel_size(f, 47, 17)));
      EXPECT_EQ(login->maxLength(), 8);
      first->setText("Ken");
      surname->setText("Kent");
      login->setText("ken");
      workgroup->setText("7");
      child_with_text<QRadioButton>(f, "Inquirer")->click();
      screenshot(f, "user_form");
      form_checked = true;
      child_with_text<QPushButton>(f, "OK")->click();

      when_dialog(kBrowse, [&](QDialog* again) {
        auto* shown = again->findChild<ui::qt::ListControl*>();
        EXPECT_EQ(shown_surnames(shown), (std::vector<std::string>{"Boss", "Kent", "Orr"}));
        EXPECT_EQ(shown->view()->currentItem(), shown->view()->topLevelItem(1)) << "Kent is highlighted";
        screenshot(again, "user_browse_after_insert");
        back_checked = true;
        child_with_text<QPushButton>(again, "Close")->click();
      });
    });
    child_with_text<QPushButton>(d, "&Insert")->click();
  });
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_TRUE(browse_checked && form_checked && back_checked);
  const std::optional<OperatorRecord> kent = stored_by_surname("Kent");
  ASSERT_TRUE(kent);
  EXPECT_EQ(access(kent->number, kLevelHash), kInquirer);
  EXPECT_EQ(access(kent->number, kWorkgroupHash), 7);
}

TEST_F(UsersQt, AFewHundredUsersScrollThroughTheRealScrollBar) {
  {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    store::Batch batch(table);
    for (int i = 0; i < 300; ++i) {
      OperatorRecord r;
      store::clear(kOperatorsTable, &r);
      const std::string n = std::to_string(1000 + i).substr(1);
      set_field(r.login, store_scramble("u" + n));
      set_field(r.firstname, "F" + n);
      set_field(r.surname, "Smith" + n);
      r.number = static_cast<int16_t>(100 + i);
      ASSERT_EQ(store::add(table, &r), 0);
    }
    ASSERT_EQ(batch.commit(), 0);
    store::close(table);
  }
  // In key order: Boss, Smith000 ... Smith299; as many to a page as the
  // list shows whole.
  auto smith = [](int i) { return "Smith" + std::to_string(1000 + i).substr(1); };
  std::vector<std::vector<std::string>> pages;
  std::vector<int> thumbs;
  int rows = 0;
  when_dialog(kBrowse, [&](QDialog* d) {
    auto* list = d->findChild<ui::qt::ListControl*>();
    ASSERT_NE(list, nullptr);
    rows = list->whole_rows();
    ui::qt::PageScrollBar* bar = list->scroll_bar();
    auto note = [&pages, &thumbs, list, bar] {
      pages.push_back(shown_surnames(list));
      thumbs.push_back(bar->value());
    };
    auto steps = std::make_shared<std::deque<Step>>();
    for (int i = 0; i < 20; ++i)
      steps->push_back([bar] { click(bar, bar->part_rect(QStyle::SC_ScrollBarAddPage).center()); });
    steps->push_back(note);
    steps->push_back([bar] { click(bar, bar->part_rect(QStyle::SC_ScrollBarSubLine).center()); });
    steps->push_back(note);
    steps->push_back([bar] {
      const QPoint thumb = bar->part_rect(QStyle::SC_ScrollBarSlider).center();
      const QPoint bottom(thumb.x(), bar->part_rect(QStyle::SC_ScrollBarGroove).bottom() + 20);
      mouse(bar, QEvent::MouseButtonPress, thumb);
      mouse(bar, QEvent::MouseMove, bottom);
      mouse(bar, QEvent::MouseButtonRelease, bottom);
    });
    steps->push_back(note);
    steps->push_back([d] { screenshot(d, "user_browse_last_page"); });
    steps->push_back([bar] { click(bar, bar->part_rect(QStyle::SC_ScrollBarAddLine).center()); });
    steps->push_back(note);
    steps->push_back([d] { child_with_text<QPushButton>(d, "Close")->click(); });
    run_steps(steps);
  });
  WD_OPERATORBROWSE(kPayroll);

  ASSERT_EQ(pages.size(), 4u);
  ASSERT_GE(rows, kBrowseRows) << "the page holds at least the definition's rows";
  ASSERT_LE(21 * rows, 301) << "twenty pages down stays clear of the end";
  auto page_from = [&](int first) {
    std::vector<std::string> page;
    for (int i = first; i < first + rows; ++i) page.push_back(smith(i));
    return page;
  };
  // Twenty pages down: the page starts with user 20 * rows + 1 (Boss is the 1st).
  EXPECT_EQ(pages[0], page_from(20 * rows - 1));
  EXPECT_EQ(thumbs[0], 50);
  // A line up from the top row shows the user before it.
  EXPECT_EQ(pages[1], page_from(20 * rows - 2));
  // The thumb let go at the bottom: the last page, thumb at the bottom.
  EXPECT_EQ(pages[2], page_from(300 - rows));
  EXPECT_EQ(thumbs[2], 100);
  // Nothing lies beyond the last user.
  EXPECT_EQ(pages[3], pages[2]);
  EXPECT_EQ(thumbs[3], 100);
}

// A host whose timer refreshes a "logged in as" label and checks a right
// every 20 ms while Bea changes Olly in the form: each change lands on Olly,
// and Bea's own record stays as it was.
TEST_F(UsersQt, AHostTimerWhileAUserIsChangedLeavesTheChangeOnThatUser) {
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  const std::optional<OperatorRecord> bea_before = stored(boss);
  ASSERT_TRUE(bea_before);
  std::vector<std::string> labels;
  QTimer host_timer;
  QObject::connect(&host_timer, &QTimer::timeout, [&] {
    char name[128];
    WD_CURRENTNAME(kPayroll, name, sizeof name);
    labels.emplace_back(name);
    WD_ALLOWED(kPayroll, "ORDERS", -1, 0);
  });
  host_timer.start(20);

  bool saved = false;
  when_dialog(kBrowse, [&](QDialog* d) {
    QTreeWidget* view = d->findChild<ui::qt::ListControl*>()->view();
    // Olly is the second row; Change once the list has taken the click.
    click_at(d, view->viewport()->mapTo(d, view->visualItemRect(view->topLevelItem(1)).center()));
    auto steps = std::make_shared<std::deque<Step>>();
    steps->push_back([d] { child_with_text<QPushButton>(d, "&Change")->click(); });
    run_steps(steps);
    when_dialog(kForm, [&](QDialog* f) {
      auto steps = std::make_shared<std::deque<Step>>();
      // A few timer rounds between the typing and OK, as a person is slower.
      steps->push_back([f] { child_at<QLineEdit>(f, pixels(f, 70, 31))->setText("Oakes"); });
      steps->push_back([] {});
      steps->push_back([] {});
      steps->push_back([f] { child_with_text<QRadioButton>(f, "Inquirer")->click(); });
      steps->push_back([] {});
      steps->push_back([&saved, f] {
        saved = true;
        child_with_text<QPushButton>(f, "OK")->click();
      });
      run_steps(steps);
      when_dialog(kBrowse, [](QDialog* again) {
        auto steps = std::make_shared<std::deque<Step>>();
        steps->push_back([] {});
        steps->push_back([again] { child_with_text<QPushButton>(again, "Close")->click(); });
        run_steps(steps);
      });
    });
  });
  WD_OPERATORBROWSE(kPayroll);
  host_timer.stop();

  ASSERT_TRUE(saved);
  ASSERT_GE(labels.size(), 5u) << "the host's timer ran while the windows were open";
  for (const std::string& label : labels) EXPECT_EQ(clip(label), "Bea Boss");
  const std::optional<OperatorRecord> olly_now = stored(olly);
  ASSERT_TRUE(olly_now);
  EXPECT_EQ(clip(field_text(olly_now->surname)), "Oakes");
  EXPECT_EQ(access(olly, kLevelHash), kInquirer);
  const std::optional<OperatorRecord> bea_now = stored(boss);
  ASSERT_TRUE(bea_now);
  EXPECT_EQ(std::memcmp(&*bea_now, &*bea_before, sizeof(OperatorRecord)), 0) << "Bea's record is untouched";
  EXPECT_EQ(access(boss, kLevelHash), kSupervisor);
}

// Enter belongs to the default button of the window's definition: in the
// browse that is the hidden Select, so Enter presses nothing (Qt alone would
// give it to Insert, the first button).
TEST_F(UsersQt, EnterInTheBrowsePressesNoHiddenOrOtherButton) {
  bool form_seen = false, closed = false;
  // Looked for while the browse is open, not waited for: a wait left
  // behind would catch a later test's form.
  auto cancel_any_form = [&form_seen] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* f = qobject_cast<QDialog*>(w); f && f->isVisible() && f->windowTitle() == kForm) {
        form_seen = true;
        child_with_text<QPushButton>(f, "Cancel")->click();
      }
  };
  when_dialog(kBrowse, [&](QDialog* d) {
    auto steps = std::make_shared<std::deque<Step>>();
    steps->push_back([d] {
      QWidget* target = d->focusWidget() ? d->focusWidget() : d;
      QKeyEvent down(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
      QKeyEvent up(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
      QApplication::sendEvent(target, &down);
      QApplication::sendEvent(target, &up);
    });
    steps->push_back(cancel_any_form);
    steps->push_back(cancel_any_form);
    steps->push_back([&closed, d, cancel_any_form] {
      cancel_any_form();
      closed = true;
      child_with_text<QPushButton>(d, "Close")->click();
    });
    run_steps(steps);
  });
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_TRUE(closed);
  EXPECT_FALSE(form_seen) << "Enter opened the form";
}

// The Work Group column: its header reads from the left, as the other
// headers do, and its numbers stand at the right.
TEST_F(UsersQt, TheWorkGroupHeaderStandsLeftAndItsNumbersRight) {
  if (compatibility_build) GTEST_SKIP() << "this build's browse has no Work Group column";
  bool seen = false;
  when_dialog(kBrowse, [&](QDialog* d) {
    seen = true;
    QTreeWidget* view = d->findChild<ui::qt::ListControl*>()->view();
    ASSERT_EQ(view->headerItem()->text(4), "Work Group");
    const auto across = [](QVariant alignment) { return alignment.toInt() & Qt::AlignHorizontal_Mask; };
    EXPECT_EQ(across(view->headerItem()->data(4, Qt::TextAlignmentRole)), Qt::AlignLeft);
    EXPECT_EQ(across(view->headerItem()->data(1, Qt::TextAlignmentRole)), Qt::AlignLeft);
    EXPECT_EQ(across(view->topLevelItem(0)->data(4, Qt::TextAlignmentRole)), Qt::AlignRight);
    child_with_text<QPushButton>(d, "Close")->click();
  });
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_TRUE(seen);
}

// Olly is an Operator. Bea changes him with the keyboard alone: Tab into
// the Level box comes to "Operator", the chosen level, and Space there
// keeps it; OK stores him as he was.
TEST_F(UsersQt, TabIntoTheLevelBoxComesToTheChosenLevel) {
  const int16_t olly = add_person("olly", "Olly", "Orr", kOperator);
  std::string reached;
  when_dialog(kBrowse, [&](QDialog* d) {
    QTreeWidget* view = d->findChild<ui::qt::ListControl*>()->view();
    click_at(d, view->viewport()->mapTo(d, view->visualItemRect(view->topLevelItem(1)).center()));
    when_dialog(kForm, [&](QDialog* f) {
      when_active(f, [&, f] {
        for (int tabs = 0; tabs < 20 && !qobject_cast<QRadioButton*>(QApplication::focusWidget()); ++tabs)
          key(f, Qt::Key_Tab);
        if (auto* radio = qobject_cast<QRadioButton*>(QApplication::focusWidget())) {
          reached = radio->text().toStdString();
          key(f, Qt::Key_Space);
        }
        child_with_text<QPushButton>(f, "OK")->click();
        when_dialog(kBrowse, [](QDialog* again) { child_with_text<QPushButton>(again, "Close")->click(); });
      });
    });
    auto steps = std::make_shared<std::deque<Step>>();
    steps->push_back([d] { child_with_text<QPushButton>(d, "&Change")->click(); });
    run_steps(steps);
  });
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_EQ(reached, "Operator");
  EXPECT_EQ(access(olly, kLevelHash), kOperator) << "Space on the radio Tab came to changed his level";
}

}  // namespace
}  // namespace warden::test
