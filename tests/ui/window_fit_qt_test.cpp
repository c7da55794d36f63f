// Every window of the library on the real Qt backend, offscreen, at the
// window's own font and at smaller and larger default fonts: nothing it
// draws is cut by its own border, every entry shows the widest text it
// takes, a full page fills its list, and the window stands on the screen
// (the offscreen screen is 800 x 600, smaller than some windows at 14
// points). Each window at each font is saved as a screenshot in
// <tmp>/warden-qt-screens.
#include <gtest/gtest.h>

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <functional>
#include <ostream>
#include <string>

#include "common/build_variant.h"
#include "login/pick_operator.h"
#include "session/sessions.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/about.h"
#include "warden/warden.h"
#include "warden/warden.hpp"
#include "wdinit/wdinit.h"

namespace warden {
namespace {

using test::child_with_text;
using test::when_dialog;

constexpr int32_t kPayroll = 1;
// More users than any page holds at these fonts.
constexpr int kUsers = 40;

struct FontCase {
  const char* name;
  const char* typeface;  // null: the window's own font, no default set
  int size;
};
const FontCase kFonts[] = {
    {"own", nullptr, 0},
    {"sans9", "DejaVu Sans", 9},
    {"serif12", "DejaVu Serif", 12},
    {"sans14", "DejaVu Sans", 14},
};

class WindowFit;

void PrintTo(const FontCase& font, std::ostream* out) { *out << font.name; }

struct WindowCase {
  const char* name;
  const char* caption;
  bool has_list;
  // Opens the window; `check` runs on it as it shows and must leave it
  // open for `close` to close.
  void (*open)(WindowFit& test);
};

void PrintTo(const WindowCase& window, std::ostream* out) { *out << window.name; }

void press(QDialog* dialog, const char* text) {
  QPushButton* button = child_with_text<QPushButton>(dialog, text);
  ASSERT_NE(button, nullptr) << text;
  button->click();
}

class WindowFit : public test::QtWardenTest,
                  public ::testing::WithParamInterface<std::tuple<WindowCase, FontCase>> {
 protected:
  void SetUp() override {
    QtWardenTest::SetUp();
    create_security_file();
    ASSERT_EQ(first_login_state(), kPayroll);
    std::vector<std::string> surnames;
    for (int i = 0; i < kUsers; ++i) surnames.push_back("Supervisorson" + std::to_string(100 + i));
    test::add_users_named(data, surnames);
    ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
    // Everyone an Operator but the first, whose level column then reads the
    // longest level name.
    for (int16_t n = 1; n <= kUsers + 1; ++n)
      test::set_access(data, kPayroll, n, kLevelHash, n == 1 ? kSupervisor : kOperator);
    const FontCase& font = std::get<1>(GetParam());
    if (font.typeface) warden::set_default_font({.typeface = font.typeface, .size = font.size});
  }

 public:
  // Checks the window once it shows, then lets `close` close it.
  void check(const char* caption, bool has_list, std::function<void(QDialog*)> close) {
    when_dialog(caption, [this, has_list, close](QDialog* dialog) {
      const auto& [window, font] = GetParam();
      test::screenshot(dialog, std::string("fit_") + window.name + "_" + font.name +
                                   (compatibility_build ? "_compat.png" : ".png"));
      test::expect_fits(dialog, has_list);
      test::expect_on_screen(dialog);
      checked = true;
      close(dialog);
    });
  }
  void supervisor() { put_session(Session{kPayroll, 1, kSupervisor, 0, "u1"}); }

  int16_t ann = 0;
  bool checked = false;
};

const WindowCase kWindows[] = {
    {"login", "User Login", false,
     [](WindowFit& t) {
       t.check("User Login", false, [](QDialog* d) { press(d, "Cancel"); });
       warden::login("PAYROLL");
     }},
    {"change_login", "Change User Login", false,
     [](WindowFit& t) {
       put_session(Session{kPayroll, t.ann, kOperator, 0, "ann"});
       t.check("Change User Login", false, [](QDialog* d) { d->reject(); });
       warden::change_login(kPayroll);
     }},
    {"change_password", "Change User Password", false,
     [](WindowFit& t) {
       put_session(Session{kPayroll, t.ann, kOperator, 0, "ann"});
       t.check("Change User Password", false, [](QDialog* d) { press(d, "Cancel"); });
       warden::change_password(kPayroll);
     }},
    {"screen_lock", "User Screen Lock", false,
     [](WindowFit& t) {
       put_session(Session{kPayroll, t.ann, kOperator, 0, "ann"});
       t.check("User Screen Lock", false, [](QDialog* d) {
         for (QLineEdit* entry : d->findChildren<QLineEdit*>()) entry->setText("S3cret");
         press(d, "OK");
       });
       warden::lock_screen(kPayroll);
     }},
    {"browse", "Browse Users - PAYROLL", true,
     [](WindowFit& t) {
       t.supervisor();
       t.check("Browse Users - PAYROLL", true, [](QDialog* d) { press(d, "Close"); });
       WD_OPERATORBROWSE(kPayroll);
     }},
    {"user_form", "Update Users - PAYROLL", false,
     [](WindowFit& t) {
       t.supervisor();
       when_dialog("Browse Users - PAYROLL", [&t](QDialog* browse) {
         t.check("Update Users - PAYROLL", false, [](QDialog* form) {
           press(form, "Cancel");
           when_dialog("Browse Users - PAYROLL", [](QDialog* again) { press(again, "Close"); });
         });
         press(browse, "&Change");
       });
       WD_OPERATORBROWSE(kPayroll);
     }},
    {"pick", "List of Users", true,
     [](WindowFit& t) {
       t.check("List of Users", true, [](QDialog* d) { press(d, "Cancel"); });
       run_pick_operator(kPayroll);
     }},
    {"set_access", "Set User Access", true,
     [](WindowFit& t) {
       t.supervisor();
       t.check("Set User Access", true, [](QDialog* d) { press(d, "Ok"); });
       WD_SETACCESS(kPayroll, "Orders", -1, "Add|Edit|Delete|Approve", -1);
     }},
    {"wdinit", "WdInit", false,
     [](WindowFit& t) {
       t.check("WdInit", false, [](QDialog* d) { press(d, "Ok"); });
       wdinit::run();
     }},
    {"about", "About Warden", false,
     [](WindowFit& t) {
       t.check("About Warden", false, [](QDialog* d) { press(d, "OK"); });
       ui::show_about();
     }},
};

TEST_P(WindowFit, NothingIsCutAndAFullPageFillsTheList) {
  const WindowCase& window = std::get<0>(GetParam());
  window.open(*this);
  EXPECT_TRUE(checked) << window.caption << " was not shown";
}

INSTANTIATE_TEST_SUITE_P(WindowsAtFonts, WindowFit,
                         ::testing::Combine(::testing::ValuesIn(kWindows), ::testing::ValuesIn(kFonts)),
                         [](const ::testing::TestParamInfo<WindowFit::ParamType>& info) {
                           return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
                         });

}  // namespace
}  // namespace warden
