// The library's own windows on the real Qt backend, offscreen: built at their
// dialog-unit places with their fonts, driven through the real widgets, and
// saved as screenshots (in <tmp>/warden-qt-screens) for a person to look at.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "common/build_variant.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/qt/qt_backend.h"
#include "warden/warden.hpp"
#include "wdinit/wdinit.h"

namespace warden {
namespace {

using test::child_with_text;
using test::pixels;
using test::screenshot;
using test::when_dialog;

// Each test leaves handlers with when_dialog before it starts the blocking call. A handler runs
// while its window is open, checks the real widgets and then clicks the button that lets the call
// return.
class QtWindows : public test::QtWardenTest {};

TEST_F(QtWindows, WdInitShowsItsWindowAndEndsOnOk) {
  std::filesystem::create_directories(data);
  // An ASSERT inside the handler leaves only the handler, so the flag, set near its end, is what
  // shows the test that the window appeared and was checked to the end.
  bool checked = false;
  when_dialog("WdInit", [&](QDialog* dialog) {
    QLabel* text = child_with_text<QLabel>(dialog, "Security Access Files Created");
    QPushButton* ok = child_with_text<QPushButton>(dialog, "Ok");
    ASSERT_NE(text, nullptr);
    ASSERT_NE(ok, nullptr);
    if (!compatibility_build) {
      EXPECT_EQ(dialog->font().family(), "Arial");
      EXPECT_EQ(dialog->font().pointSize(), 10);
    }
    // pixels turns dialog units into pixels for this dialog, so the point's x and y serve here as
    // the least width and height.
    EXPECT_GE(dialog->width(), pixels(dialog, 139, 37).x());
    EXPECT_GE(dialog->height(), pixels(dialog, 139, 37).y());
    EXPECT_EQ(text->pos(), pixels(dialog, 21, 2));
    EXPECT_EQ(ok->pos(), pixels(dialog, 54, 18));
    bool logo = false;
    // The logo is a label without a text to search for, so it is found by having a pixmap and
    // standing at the expected place.
    for (QLabel* label : dialog->findChildren<QLabel*>())
      if (!label->pixmap().isNull() && label->pos() == pixels(dialog, 123, 21)) logo = true;
    EXPECT_TRUE(logo) << "the logo stands at 123, 21";
    screenshot(dialog, compatibility_build ? "wdinit_compat.png" : "wdinit.png");
    checked = true;
    // Clicked last, because it ends the dialog and lets wdinit::run return.
    ok->click();
  });
  wdinit::run();
  EXPECT_TRUE(checked);
  // A window alone proves little: opening each of the four tables with result 0 shows that the run
  // really created them.
  for (const store::TableDef* def : {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable}) {
    store::Table* handle = nullptr;
    EXPECT_EQ(store::open(handle, *def, data + "/Ward\\!" + def->name), 0) << def->name;
    store::close(handle);
  }
}

TEST_F(QtWindows, AnnLogsInThroughTheRealLoginWindow) {
  create_security_file();
  int16_t ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
  // ann is the number add_user returned, so the user has to be added before her access can be set.
  test::set_access(data, 1, ann, kLevelHash, kOperator);
  warden::set_default_font({.typeface = "DejaVu Sans", .size = 11});
  bool about_seen = false;
  when_dialog("User Login", [&](QDialog* dialog) {
    EXPECT_EQ(dialog->font().family(), "DejaVu Sans") << "the default font is applied";
    EXPECT_EQ(dialog->font().pointSize(), 11);
    QLabel* login_prompt = child_with_text<QLabel>(dialog, "Login");
    QPushButton* ok = child_with_text<QPushButton>(dialog, "OK");
    ASSERT_NE(login_prompt, nullptr);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(login_prompt->pos(), pixels(dialog, 34, 12));
    EXPECT_EQ(ok->geometry(), QRect(pixels(dialog, 22, 62), QSize(pixels(dialog, 47, 17).x(),
                                                                     pixels(dialog, 47, 17).y())));
    auto entries = dialog->findChildren<QLineEdit*>();
    ASSERT_EQ(entries.size(), 2);
    // The order of findChildren is not relied on: the entry at 78, 11 is the login and the other
    // must be the password, whose place is checked next.
    QLineEdit* login = entries[0]->pos() == pixels(dialog, 78, 11) ? entries[0] : entries[1];
    QLineEdit* password = login == entries[0] ? entries[1] : entries[0];
    EXPECT_EQ(password->pos(), pixels(dialog, 78, 29));
    EXPECT_EQ(password->echoMode(), QLineEdit::Password);
    EXPECT_EQ(login->maxLength(), 8);
    login->setText("ann");
    password->setText("S3cret");
    screenshot(dialog, compatibility_build ? "login_compat.png" : "login.png");
    if (!compatibility_build) {
      // The About handler is set before the click that opens the window. It closes About and
      // leaves a handler for the login window's return, which only clicks OK: the name and
      // password typed above must have survived the detour.
      when_dialog("About Warden", [&](QDialog* about) {
        EXPECT_NE(child_with_text<QLabel>(about, "Version 1.7"), nullptr);
        EXPECT_EQ(child_with_text<QLabel>(about, "Version 1.7")->pos(), pixels(about, 73, 19));
        screenshot(about, "about.png");
        about_seen = true;
        child_with_text<QPushButton>(about, "OK")->click();
        when_dialog("User Login", [](QDialog* back) { child_with_text<QPushButton>(back, "OK")->click(); });
      });
      // The logo region lies over the bottom right corner.
      test::click_at(dialog, pixels(dialog, 140, 75));
    } else {
      ok->click();
    }
  });
  EXPECT_EQ(warden::login("PAYROLL"), 1);
  EXPECT_EQ(about_seen, !compatibility_build);
  // The level comes from the access record set at the start, which shows that the login was tied
  // to ann.
  EXPECT_EQ(warden::current_level(1), kOperator);
}

}  // namespace
}  // namespace warden
