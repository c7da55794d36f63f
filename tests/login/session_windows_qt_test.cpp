// The session windows on the real Qt backend, offscreen: change login,
// change password and the screen lock built at their places with the
// default font, and used through their real widgets.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "session/sessions.h"
#include "store/passwords.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/qt/qt_backend.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

using test::child_with_text;
using test::entry_at;
using test::pixels;
using test::when_dialog;

// Each test hands when_dialog a callback for a window title and only then makes the library call,
// since the callback has to work the window's widgets while that call is running. Entries are
// found by their place in the window, buttons and labels by their text. Once the call returns, the
// tests look at what it left behind: the session table, the Operators record, or simply that the
// callback ran to its end. All tests start from the same state, with Ann signed in to PAYROLL as
// an Operator and Bob known there as a Supervisor.
class SessionWindowsQt : public test::QtWardenTest {
 protected:
  // The application is registered before the rights and the session are made, because both are
  // kept under the number that registration returns. The two users get different levels so that a
  // change of user also shows as a change of level.
  void SetUp() override {
    QtWardenTest::SetUp();
    create_security_file();
    ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
    bob = test::add_user(data, "bob", "Bob", "Baker", "hunter2");
    set_file_names();
    app = register_application("PAYROLL");
    test::set_access(data, app, ann, kLevelHash, kOperator);
    test::set_access(data, app, bob, kLevelHash, kSupervisor);
    open_or_create(access_table);
    put_session({app, ann, kOperator, 0, "ann"});
    warden::set_default_font({.typeface = "DejaVu Sans", .size = 10});
  }
  // The entries are checked one by one because a Qt widget can carry a font of its own, so the
  // dialog's font alone proves nothing about them.
  void expect_default_font(QDialog* dialog) {
    EXPECT_EQ(dialog->font().family(), "DejaVu Sans");
    for (QLineEdit* entry : dialog->findChildren<QLineEdit*>())
      EXPECT_EQ(entry->font().family(), "DejaVu Sans");
  }
  int32_t app = 0;
  int16_t ann = 0, bob = 0;
};

// The session starts as Ann's at kOperator and must end as Bob's at kSupervisor, so neither check
// can pass on what SetUp left.
TEST_F(SessionWindowsQt, BobTakesOverThroughChangeLogin) {
  // An ASSERT inside the callback leaves only the callback, not the test. The flag is set after
  // the last of them, so a callback that was cut short or never ran is caught after the call.
  bool seen = false;
  when_dialog("Change User Login", [&](QDialog* dialog) {
    expect_default_font(dialog);
    EXPECT_EQ(child_with_text<QLabel>(dialog, "Login")->pos(), pixels(dialog, 38, 11));
    QLineEdit* login = entry_at(dialog, 80, 11);
    QLineEdit* password = entry_at(dialog, 80, 32);
    ASSERT_NE(login, nullptr);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(child_with_text<QPushButton>(dialog, "Cancel"), nullptr) << "no way out but OK or closing";
    login->setText("bob");
    password->setText("hunter2");
    test::screenshot(dialog, "change_login.png");
    seen = true;
    child_with_text<QPushButton>(dialog, "OK")->click();
  });
  warden::change_login(app);
  EXPECT_TRUE(seen);
  EXPECT_EQ(find_session(app)->operator_number, bob);
  EXPECT_EQ(warden::current_level(app), kSupervisor);
}

// Types `text` into `entry` a character at a time, as the keyboard does.
void type_into(QLineEdit* entry, const QString& text) {
  entry->setFocus();
  // Stepping through code points keeps a character outside the 16-bit range whole: its two QChars
  // travel in one key event instead of as two broken halves.
  for (char32_t c : text.toUcs4()) {
    const QString one = QString::fromUcs4(&c, 1);
    // The key code is 0 because QLineEdit inserts the event's text; the character is carried by
    // `one` alone.
    QKeyEvent down(QEvent::KeyPress, 0, Qt::NoModifier, one);
    QKeyEvent up(QEvent::KeyRelease, 0, Qt::NoModifier, one);
    QApplication::sendEvent(entry, &down);
    QApplication::sendEvent(entry, &up);
  }
}

// The login entry takes no more than the 8 bytes its field keeps, in whole
// characters; the password entry takes 12 characters, whatever their size.
TEST_F(SessionWindowsQt, TheLoginWindowsEntriesTakeWhatTheirFieldsKeep) {
  // The kept columns follow from UTF-8 sizes. In 日本語 each character takes 3 bytes: two make 6, a
  // third would make 9, so it is refused whole. Four å make exactly 8, which leaves no room for
  // the x. Twelve ŝ are 24 bytes and still all stay, as the password counts characters.
  struct Case {
    const char* login;
    const char* password;
    const char* login_kept;
    const char* password_kept;
  } cases[] = {
      // The second ü would not fit; the n after it still does.
      {"özgürün", "ŝŝŝŝŝŝŝŝŝŝŝŝŝ", "özgürn", "ŝŝŝŝŝŝŝŝŝŝŝŝ"},
      {"abcdefghij", "ĉĉĉĉĉĉĉĉĉĉĉĉĉĉ", "abcdefgh", "ĉĉĉĉĉĉĉĉĉĉĉĉ"},
      {"日本語", "abcdefghijklmn", "日本", "abcdefghijkl"},
      {"ååååx", "短い", "åååå", "短い"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.login);
    bool seen = false;
    when_dialog("User Login", [&](QDialog* dialog) {
      QLineEdit* login = entry_at(dialog, 78, 11);
      QLineEdit* password = entry_at(dialog, 78, 29);
      ASSERT_NE(login, nullptr);
      ASSERT_NE(password, nullptr);
      type_into(login, QString::fromUtf8(c.login));
      type_into(password, QString::fromUtf8(c.password));
      // toStdString gives UTF-8, so the comparison with the literals is byte for byte and a
      // character cut in half would show.
      EXPECT_EQ(login->text().toStdString(), c.login_kept);
      EXPECT_EQ(password->text().toStdString(), c.password_kept);
      seen = true;
      child_with_text<QPushButton>(dialog, "Cancel")->click();
    });
    // Cancel makes the login answer 0, so no case signs anybody in before the next one starts.
    EXPECT_EQ(warden::login("PAYROLL"), 0);
    EXPECT_TRUE(seen);
  }
}

// A key where the focus is, as the keyboard sends it.
void press(QDialog* dialog, Qt::Key key) {
  // The target is chosen once, before the press. If the press moves the focus, the release still
  // goes to the widget that got the press. With no focus widget the dialog itself takes both.
  QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
  QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
  QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
  QApplication::sendEvent(target, &down);
  QApplication::sendEvent(target, &up);
}
void press_enter(QDialog* dialog) { press(dialog, Qt::Key_Return); }

// Ann works with the keyboard alone: Enter after each password (Tab to the
// repeat) and a last Enter on OK. The focus goes where the window puts it,
// never on to Cancel.
TEST_F(SessionWindowsQt, ChangePasswordByEnterAloneStoresTheNewPassword) {
  // Holds one entry for each step after the first, written when that step starts, so it shows
  // where the focus went after the keys of the step before.
  std::vector<std::string> focus_after;
  when_dialog("Change User Password", [&](QDialog* dialog) {
    QLineEdit* old_password = entry_at(dialog, 115, 7);
    QLineEdit* fresh = entry_at(dialog, 115, 30);
    QLineEdit* again = entry_at(dialog, 115, 53);
    ASSERT_TRUE(old_password && fresh && again);
    // Everything is captured by value so that copies of this lambda can be used in the later
    // steps, when the callback that made it has already returned.
    auto where = [dialog, old_password, fresh, again] {
      QWidget* f = dialog->focusWidget();
      return std::string(f == old_password ? "old" : f == fresh ? "new" : f == again ? "again"
                         : f == child_with_text<QPushButton>(dialog, "Cancel") ? "Cancel"
                         : f == child_with_text<QPushButton>(dialog, "OK")     ? "OK"
                                                                               : "other");
    };
    EXPECT_EQ(where(), "old");
    old_password->setText("S3cret");
    press_enter(dialog);
    // Each Enter is followed up in a further when_dialog on the same title, not straight on in
    // this callback. The widgets are captured by copy because they are locals of this callback;
    // focus_after is taken by reference because it belongs to the test body, which outlives the
    // call to change_password.
    when_dialog("Change User Password", [&, dialog, fresh, again, where](QDialog*) {
      focus_after.push_back(where());
      fresh->setText("Winter26");
      press_enter(dialog);
      press(dialog, Qt::Key_Tab);
      when_dialog("Change User Password", [&, dialog, again, where](QDialog*) {
        focus_after.push_back(where());
        again->setText("Winter26");
        press_enter(dialog);
        when_dialog("Change User Password", [&, dialog, where](QDialog*) {
          focus_after.push_back(where());
          press_enter(dialog);  // OK, the default button
        });
      });
    });
  });
  warden::change_password(app);
  // Fewer than three entries mean that a step never ran. This has to be an ASSERT, as the lines
  // below index the vector.
  ASSERT_EQ(focus_after.size(), 3u);
  EXPECT_EQ(focus_after[0], "new") << "the focus the window asked for, not the next button";
  EXPECT_EQ(focus_after[1], "again");
  EXPECT_EQ(focus_after[2], "OK");
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
  OperatorRecord record{};
  ASSERT_EQ(store::get_by_number(table, ann, &record), 0);
  store::close(table);
  EXPECT_TRUE(verify_password("Winter26", record.password, false)) << "Enter pressed OK, not Cancel";
}

// The window opens up in stages: first only the old password can be entered, then the right old
// password enables the new ones, and two equal new ones enable OK. Each stage is checked before
// the next is set off.
TEST_F(SessionWindowsQt, ChangePasswordEnablesOkOnlyWhenTheNewOnesAgree) {
  bool seen = false;
  when_dialog("Change User Password", [&](QDialog* dialog) {
    expect_default_font(dialog);
    QLineEdit* old_password = entry_at(dialog, 115, 7);
    QLineEdit* fresh = entry_at(dialog, 115, 30);
    QLineEdit* again = entry_at(dialog, 115, 53);
    QPushButton* ok = child_with_text<QPushButton>(dialog, "OK");
    ASSERT_TRUE(old_password && fresh && again && ok);
    EXPECT_FALSE(fresh->isEnabled());
    EXPECT_FALSE(ok->isEnabled());
    test::screenshot(dialog, "change_password.png");
    old_password->setText("S3cret");
    // setText does not emit editingFinished, so the signal is sent by hand to stand for the person
    // leaving the entry. Without it the dialog would see changed text but no finished entry.
    old_password->editingFinished();
    when_dialog("Change User Password", [&, fresh, again, ok](QDialog*) {
      EXPECT_TRUE(fresh->isEnabled()) << "the old password opened the new ones";
      fresh->setText("Winter26");
      fresh->editingFinished();
      again->setText("Winter26");
      again->editingFinished();
      when_dialog("Change User Password", [&, ok](QDialog*) {
        EXPECT_TRUE(ok->isEnabled());
        seen = true;
        ok->click();
      });
    });
  });
  warden::change_password(app);
  EXPECT_TRUE(seen);
  // Ann's record (its record number is her number) now holds the new password.
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kOperatorsTable, operators_table.full_name), 0);
  OperatorRecord stored{};
  ASSERT_EQ(store::get_by_number(table, ann, &stored), 0);
  store::close(table);
  EXPECT_TRUE(verify_password("Winter26", stored.password, false));
  // The old password must fail as well; a check that accepted any password would pass the line
  // above.
  EXPECT_FALSE(verify_password("S3cret", stored.password, false));
}

// The callback gets only the lock, while the black cover is a second top-level dialog. Both have
// to be on screen at the same moment, so everything is checked before OK is pressed.
TEST_F(SessionWindowsQt, TheLockStandsAboveABlackFullScreenWindow) {
  bool seen = false;
  when_dialog("User Screen Lock", [&](QDialog* lock) {
    expect_default_font(lock);
    EXPECT_TRUE(lock->windowFlags() & Qt::WindowStaysOnTopHint);
    QDialog* black = nullptr;
    // The cover is found by elimination: a visible full-screen dialog that is not the lock. If
    // there is none, `black` stays null and the ASSERT below stops the callback.
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d != lock && d->isVisible() && d->isFullScreen())
        black = d;
    ASSERT_NE(black, nullptr);
    EXPECT_TRUE(black->windowFlags() & Qt::FramelessWindowHint);
    // grab renders the widget itself, so this works without a real screen. The pixel in the middle
    // stands for the whole cover.
    const QImage cover = black->grab().toImage();
    EXPECT_EQ(cover.pixelColor(cover.width() / 2, cover.height() / 2), QColor(0, 0, 0));
    EXPECT_NE(child_with_text<QLabel>(lock, "ann"), nullptr) << "the current login in plain text";
    QLineEdit* password = entry_at(lock, 77, 19);
    ASSERT_NE(password, nullptr);
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(lock->focusWidget(), password) << "the lock takes the input, not the cover";
    test::screenshot(lock, "screen_lock_window.png");
    password->setText("S3cret");
    seen = true;
    child_with_text<QPushButton>(lock, "OK")->click();
  });
  // That this call returns is part of the test: Ann's own password, given in the callback, is what
  // ends the lock.
  warden::lock_screen(app);
  EXPECT_TRUE(seen);
}

}  // namespace
}  // namespace warden
