// The keyboard at every window of the library on the real Qt backend,
// offscreen, as a person uses it: Tab to a button, then Enter (either key)
// or Space presses that button and no other; the message boxes behave the
// same. Keys are sent as key events to whatever holds the focus.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "login/pick_operator.h"
#include "session/sessions.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/about.h"
#include "ui/qt/qt_convert.h"
#include "ui/toolkit.h"
#include "warden/warden.h"
#include "warden/warden.hpp"
#include "wdinit/wdinit.h"

namespace warden {
namespace {

using test::child_with_text;
using test::key;
using test::when_active;
using test::when_dialog;

constexpr int32_t kPayroll = 1;

// Tab until the focus is on the button with `text`; false if it never is.
bool tab_to(QWidget* window, const QString& text) {
  for (int tabs = 0; tabs < 30; ++tabs) {
    auto* button = qobject_cast<QPushButton*>(QApplication::focusWidget());
    if (button && button->window() == window && button->text() == text) return true;
    key(window, Qt::Key_Tab);
  }
  return false;
}

void press(QDialog* dialog, const char* text) {
  if (QPushButton* button = child_with_text<QPushButton>(dialog, text)) button->click();
}

// A visible top-level dialog with the caption, or null.
QDialog* shown(const QString& caption) {
  for (QWidget* w : QApplication::topLevelWidgets())
    if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == caption) return d;
  return nullptr;
}

struct KeyCase {
  const char* name;
  const char* caption;
  const char* button;  // the button the person tabs to
  // Runs the window until it closes (a box's answer goes to the test).
  void (*open)(class WindowKeys& test);
  // Closes the window by its own means where the key left it open.
  void (*finish)(QDialog* dialog);
};

void PrintTo(const KeyCase& c, std::ostream* out) { *out << c.name; }

struct KeyPress {
  const char* name;
  Qt::Key key;
  Qt::KeyboardModifiers modifiers;
};
const KeyPress kKeys[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"KeypadEnter", Qt::Key_Enter, Qt::KeypadModifier},
    {"Space", Qt::Key_Space, Qt::NoModifier},
};

void PrintTo(const KeyPress& k, std::ostream* out) { *out << k.name; }

class WindowKeys : public test::QtWardenTest,
                   public ::testing::WithParamInterface<std::tuple<KeyCase, KeyPress>> {
 protected:
  void SetUp() override {
    QtWardenTest::SetUp();
    create_security_file();
    ASSERT_EQ(first_login_state(), kPayroll);
    ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
    test::set_access(data, kPayroll, ann, kLevelHash, kOperator);
    // A session answers for the user the file holds, at his level there.
    boss = static_cast<int16_t>(ann + 1);
    test::ensure_user_numbered(data, boss, kPayroll, kSupervisor);
  }

 public:
  void supervisor() { put_session(Session{kPayroll, boss, kSupervisor, 0, "u" + std::to_string(boss)}); }
  void as_ann() { put_session(Session{kPayroll, ann, kOperator, 0, "ann"}); }

  int16_t ann = 0;
  int16_t boss = 0;
  int32_t answer = 0;
};

const KeyCase kWindows[] = {
    {"login", "User Login", "Cancel", [](WindowKeys&) { warden::login("PAYROLL"); },
     [](QDialog* d) { press(d, "Cancel"); }},
    {"change_login", "Change User Login", "OK",
     [](WindowKeys& t) {
       t.as_ann();
       warden::change_login(kPayroll);
     },
     [](QDialog* d) { d->reject(); }},
    {"change_password", "Change User Password", "Cancel",
     [](WindowKeys& t) {
       t.as_ann();
       warden::change_password(kPayroll);
     },
     [](QDialog* d) { press(d, "Cancel"); }},
    {"screen_lock", "User Screen Lock", "OK",
     [](WindowKeys& t) {
       t.as_ann();
       warden::lock_screen(kPayroll);
     },
     [](QDialog* d) {
       for (QLineEdit* entry : d->findChildren<QLineEdit*>()) entry->setText("S3cret");
       press(d, "OK");
     }},
    {"pick", "List of Users", "Cancel",
     [](WindowKeys&) {
       run_pick_operator(kPayroll);
     },
     [](QDialog* d) { press(d, "Cancel"); }},
    {"browse", "Browse Users - PAYROLL", "Close",
     [](WindowKeys& t) {
       t.supervisor();
       WD_OPERATORBROWSE(kPayroll);
     },
     [](QDialog* d) { press(d, "Close"); }},
    {"user_form", "Update Users - PAYROLL", "Cancel",
     [](WindowKeys& t) {
       t.supervisor();
       // The browse opens the form and is closed once the form is gone.
       // It holds itself weakly: a closure that owned itself would never be freed.
       auto closing = std::make_shared<std::function<void()>>();
       *closing = [weak = std::weak_ptr<std::function<void()>>(closing)] {
         QTimer::singleShot(20, [weak] {
           QDialog* browse = shown("Browse Users - PAYROLL");
           if (browse && !shown("Update Users - PAYROLL"))
             press(browse, "Close");
           else if (auto again = weak.lock())
             (*again)();
         });
       };
       when_dialog("Browse Users - PAYROLL", [closing](QDialog* browse) {
         when_dialog("Update Users - PAYROLL", [closing](QDialog*) { (*closing)(); });
         press(browse, "&Change");
       });
       WD_OPERATORBROWSE(kPayroll);
     },
     [](QDialog* d) { press(d, "Cancel"); }},
    {"set_access", "Set User Access", "Ok",
     [](WindowKeys& t) {
       t.supervisor();
       WD_SETACCESS(kPayroll, "Orders", -1, "Add|Edit|Delete|Approve", -1);
     },
     [](QDialog* d) { press(d, "Ok"); }},
    {"wdinit", "WdInit", "Ok", [](WindowKeys&) { wdinit::run(); }, [](QDialog* d) { press(d, "Ok"); }},
    {"about", "About Warden", "OK", [](WindowKeys&) { ui::show_about(); }, [](QDialog* d) { press(d, "OK"); }},
    {"message_box", "Remove", "&Yes",
     [](WindowKeys& t) {
       t.answer = ui::message_box(
           {"Remove", "Remove the user?", ui::Icon::Question, ui::kButtonYes + ui::kButtonNo, ui::kButtonNo});
     },
     [](QDialog* d) { d->reject(); }},
};

// Ann tabs to a button and presses Enter or Space: that button is pressed,
// whichever the window's default is, and nothing else.
TEST_P(WindowKeys, TheKeyPressesTheButtonThatHasTheFocus) {
  const auto& [window, press_key] = GetParam();
  std::vector<std::string> pressed;
  bool reached = false, seen = false, finishing = false;
  QTimer finisher;
  finisher.setInterval(100);
  QObject::connect(&finisher, &QTimer::timeout, [&] {
    // Whatever the key left open is closed, so the call returns; the
    // buttons pressed for that are not the key's.
    finishing = true;
    if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->inherits("QMessageBox") &&
                                                            modal->windowTitle() != window.caption)
      static_cast<QDialog*>(modal)->reject();
    else if (QDialog* d = shown(window.caption))
      window.finish(d);
  });
  when_dialog(window.caption, [&](QDialog* d) {
    seen = true;
    for (QPushButton* button : d->findChildren<QPushButton*>())
      QObject::connect(button, &QPushButton::clicked, [&pressed, &finishing, button] {
        if (!finishing) pressed.push_back(ui::qt::without_mnemonics(button->text()).toStdString());
      });
    when_active(d, [&, d] {
      reached = tab_to(d, window.button);
      if (reached) key(d, press_key.key, press_key.modifiers);
      finisher.start();
    });
  });
  // A window that never comes (a box said why instead) fails the test
  // rather than leaving it waiting on that box.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  // So does a case that does not end: whatever is left open is closed.
  bool overdue = false;
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      if (!seen)
        ADD_FAILURE() << "instead of " << window.caption << ": " << modal->windowTitle().toStdString();
      else if (!overdue)
        ADD_FAILURE() << window.caption << " did not end; still open: " << modal->windowTitle().toStdString();
      overdue = seen;
      finishing = true;
      if (auto* dialog = qobject_cast<QDialog*>(modal)) dialog->reject();
    }
    watchdog.start(1000);
  });
  watchdog.start(30000);
  window.open(*this);
  watchdog.stop();
  finisher.stop();
  ASSERT_TRUE(seen) << window.caption << " was not shown";
  ASSERT_TRUE(reached) << "Tab never reached " << window.button;
  ASSERT_FALSE(pressed.empty()) << press_key.name << " pressed no button";
  EXPECT_EQ(pressed.front(), ui::qt::without_mnemonics(window.button).toStdString())
      << press_key.name << " on " << window.button << " pressed another button";
  if (std::string(window.name) == "message_box") {
    EXPECT_EQ(answer, ui::kButtonYes);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryWindow, WindowKeys,
                         ::testing::Combine(::testing::ValuesIn(kWindows), ::testing::ValuesIn(kKeys)),
                         [](const ::testing::TestParamInfo<WindowKeys::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace warden
