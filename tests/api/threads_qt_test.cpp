// The thread rule on the real Qt backend, offscreen: functions that show no
// window work from any thread and make no QApplication; windows are shown
// only on the thread of the QApplication, which the library makes on the
// main thread alone; a window call from another thread is refused with a
// message, never a crash or a dead window; and while a window waits, other
// threads' calls are served instead of waiting for it to close.
//
// The first test needs a process without a QApplication, as ctest gives
// every test; run alone otherwise.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

#include "common/text.h"
#include "session/sessions.h"
#include "store/passwords.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/qt_driving.h"
#include "ui/qt/qt_backend.h"
#include "warden/warden.h"

namespace warden::test {
namespace {

constexpr int32_t kPayroll = 1;

// Runs `action` on the main thread, from whichever event loop runs there.
void on_main_thread(std::function<void()> action) {
  QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(action), Qt::QueuedConnection);
}

class ThreadsQt : public WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    ann = add_user(data, "ANN", "Ann", "Archer", "S3cret");
    set_access(data, kPayroll, ann, kLevelHash, kOperator);
    ui::install_backend(&ui::qt::backend());
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
  }
  // The host's own QApplication, for the tests of a host that has one.
  void host_makes_its_application() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "host";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  std::string stored_password_of(int16_t number) {
    store::Table* table = nullptr;
    EXPECT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    OperatorRecord record{};
    EXPECT_EQ(store::get_by_number(table, number, &record), 0);
    store::close(table);
    return std::string(record.password, kPasswordWidth);
  }
  int16_t ann = 0;
};

TEST_F(ThreadsQt, AWorkerAsksFirstThenTheMainThreadLogsInThroughTheRealWindow) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "needs a process of its own (run it through ctest)";
  struct Seen {
    int32_t crypt_length = 0, allowed = -1, number = -1, level = -1;
  } seen;
  std::thread worker([&] {
    char out[300];
    seen.crypt_length = WD_CRYPT("secret", -1, out, sizeof out);
    seen.allowed = WD_ALLOWED(kPayroll, "ORDERS", -1, 0);
    WD_SECURITY(kPayroll, 7);
    WD_SECURITY(kPayroll, 8);
    seen.number = WD_APPLICATIONNUMBER("PAYROLL", -1);
    seen.level = WD_CURRENTLEVEL(kPayroll);
  });
  worker.join();
  EXPECT_EQ(seen.crypt_length, 256);
  EXPECT_EQ(seen.allowed, 0) << "no session yet";
  EXPECT_EQ(seen.number, 0) << "no login registered PAYROLL yet";
  EXPECT_EQ(seen.level, 0);
  EXPECT_EQ(QCoreApplication::instance(), nullptr) << "a call that shows no window made an application";

  // Ann, at the login window the library shows on the main thread. The
  // application is the library's, so the person waits for it to appear.
  std::atomic<bool> done{false};
  std::thread person([&] {
    while (!QCoreApplication::instance() && !done) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (done) return;
    on_main_thread([] {
      when_dialog("User Login", [](QDialog* dialog) {
        auto entries = dialog->findChildren<QLineEdit*>();
        ASSERT_EQ(entries.size(), 2);
        for (QLineEdit* entry : entries)
          entry->setText(entry->echoMode() == QLineEdit::Password ? "S3cret" : "ann");
        child_with_text<QPushButton>(dialog, "OK")->click();
      });
    });
  });
  const int32_t number = WD_LOGINOPT("PAYROLL", -1, 0);
  done = true;
  person.join();
  EXPECT_EQ(number, kPayroll);
  EXPECT_EQ(WD_CURRENTLEVEL(kPayroll), 2);
  QCoreApplication* app = QCoreApplication::instance();
  ASSERT_NE(app, nullptr);
  EXPECT_TRUE(app->inherits("QApplication"));
  EXPECT_EQ(app->thread(), QThread::currentThread()) << "the library's application lives on the main thread";
}

TEST_F(ThreadsQt, AWindowCallFromAWorkerIsRefusedWhileTheMainThreadRunsItsLoop) {
  host_makes_its_application();
  const std::string password_before = stored_password_of(ann);
  struct Seen {
    int32_t login = -1, allowed = -1, crypt_length = 0;
    bool browse_returned = false, password_returned = false, lock_returned = false;
  } seen;
  std::thread worker;
  testing::internal::CaptureStderr();
  QTimer::singleShot(0, [&] {
    worker = std::thread([&] {
      seen.login = WD_LOGINOPT("PAYROLL", -1, 0);
      WD_CHANGEPASSWORD(kPayroll);
      seen.password_returned = true;
      WD_OPERATORBROWSE(kPayroll);
      seen.browse_returned = true;
      WD_LOCKSCREEN(kPayroll);
      seen.lock_returned = true;
      char out[300];
      seen.crypt_length = WD_CRYPT("secret", -1, out, sizeof out);
      seen.allowed = WD_ALLOWED(kPayroll, "ORDERS", -1, 0);
      on_main_thread([] { QCoreApplication::quit(); });
    });
  });
  QCoreApplication::exec();
  worker.join();
  const std::string said = testing::internal::GetCapturedStderr();

  EXPECT_EQ(seen.login, 0) << "the login window cannot be shown on the worker: cancelled";
  EXPECT_TRUE(seen.password_returned && seen.browse_returned && seen.lock_returned);
  EXPECT_EQ(seen.crypt_length, 256);
  EXPECT_EQ(seen.allowed, 0) << "nobody logged in";
  EXPECT_EQ(stored_password_of(ann), password_before);
  EXPECT_NE(said.find("Warden: WD_CHANGEPASSWORD shows no window"), std::string::npos) << said;
  EXPECT_NE(said.find("thread"), std::string::npos) << said;
  for (QWidget* w : QApplication::topLevelWidgets())
    EXPECT_FALSE(w->isVisible()) << "a window was left behind: " << w->windowTitle().toStdString();
}

TEST_F(ThreadsQt, AWorkerIsServedWhileAWindowWaitsOnTheMainThread) {
  host_makes_its_application();
  ASSERT_EQ(first_login_state(), kPayroll);
  put_session({kPayroll, ann, kOperator, 0, "ANN"});
  std::atomic<bool> window_open{false}, window_closed{false};
  std::string name_seen;
  int32_t level_seen = -1;
  bool answered_while_open = false;
  std::thread worker;

  when_dialog("Change User Password", [&](QDialog* dialog) {
    window_open = true;
    worker = std::thread([&, dialog] {
      // Bounded, so a worker that is kept waiting fails the test instead of hanging it.
      auto asked = std::async(std::launch::async, [&] {
        char name[128];
        WD_CURRENTNAME(kPayroll, name, sizeof name);
        name_seen = name;
        level_seen = WD_CURRENTLEVEL(kPayroll);
      });
      answered_while_open =
          asked.wait_for(std::chrono::seconds(20)) == std::future_status::ready && !window_closed;
      on_main_thread([dialog] { child_with_text<QPushButton>(dialog, "Cancel")->click(); });
      asked.wait();
    });
  });
  WD_CHANGEPASSWORD(kPayroll);
  window_closed = true;
  if (worker.joinable()) worker.join();
  EXPECT_TRUE(window_open);
  EXPECT_TRUE(answered_while_open) << "the worker waited for the window to close";
  EXPECT_EQ(clip(name_seen), "Ann Archer");
  EXPECT_EQ(level_seen, kOperator);
}

// What a worker thread is told about `app` over many calls made while the
// main thread waits in one of the library's windows (this runs from that
// window's loop, which has given the library lock up meanwhile).
struct WorkerSaw {
  int32_t highest_level = 0;
  int32_t rights = 0;  // every right any answer gave, together
  std::string login, name;
  bool answered = false;  // within the bound, instead of kept waiting
};

WorkerSaw ask_from_a_worker(int32_t app) {
  WorkerSaw saw;
  std::thread worker([&] {
    auto asked = std::async(std::launch::async, [&] {
      char text[300];
      for (int i = 0; i < 200; ++i) {
        saw.highest_level = std::max(saw.highest_level, WD_CURRENTLEVEL(app));
        saw.rights |= WD_ALLOWED(app, "ORDERS", -1, 0) | WD_ALLOWED(app, "SALARIES", -1, 1);
        WD_CURRENTLOGIN(app, text, sizeof text);
        if (!clip(text).empty()) saw.login = text;
        WD_CURRENTNAME(app, text, sizeof text);
        if (!clip(text).empty()) saw.name = text;
      }
    });
    saw.answered = asked.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    asked.wait();
  });
  worker.join();
  return saw;
}

void expect_nobody(const WorkerSaw& saw) {
  EXPECT_TRUE(saw.answered) << "the worker was kept waiting";
  EXPECT_EQ(saw.highest_level, 0);
  EXPECT_EQ(saw.rights, 0);
  EXPECT_EQ(saw.login, "");
  EXPECT_EQ(saw.name, "");
}

void press(QDialog* dialog, QMessageBox::StandardButton button) {
  auto* box = qobject_cast<QMessageBox*>(dialog);
  ASSERT_NE(box, nullptr) << dialog->windowTitle().toStdString();
  box->button(button)->click();
}

TEST_F(ThreadsQt, AWorkerSeesNoSessionWhileTheLoginWindowWaits) {
  host_makes_its_application();
  WorkerSaw saw;
  when_dialog("User Login", [&](QDialog* dialog) {
    saw = ask_from_a_worker(kPayroll);
    for (QLineEdit* entry : dialog->findChildren<QLineEdit*>())
      entry->setText(entry->echoMode() == QLineEdit::Password ? "S3cret" : "ann");
    child_with_text<QPushButton>(dialog, "OK")->click();
  });
  EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll);
  expect_nobody(saw);
  const WorkerSaw after = ask_from_a_worker(kPayroll);
  EXPECT_EQ(after.highest_level, kOperator) << "after the login, the session is Ann's";
  EXPECT_EQ(clip(after.name), "Ann Archer");
}

TEST_F(ThreadsQt, AWorkerSeesNoSessionWhileTheFirstUserQuestionsAndFormWait) {
  host_makes_its_application();
  ASSERT_EQ(first_login_state("PAYROLL"), kPayroll);
  constexpr int32_t kStock = 2;  // nobody has access to it yet
  std::vector<WorkerSaw> seen;
  // Grant an existing user? No. Add one? Yes, and the form opens; it is
  // cancelled, so both questions come again, and are declined.
  when_dialog("Security", [&](QDialog* grant) {
    seen.push_back(ask_from_a_worker(kStock));
    press(grant, QMessageBox::No);
    when_dialog("Security", [&](QDialog* add) {
      press(add, QMessageBox::Yes);
      when_dialog("Update Users - STOCK", [&](QDialog* form) {
        seen.push_back(ask_from_a_worker(kStock));
        child_with_text<QPushButton>(form, "Cancel")->click();
        when_dialog("Security", [&](QDialog* again) {
          press(again, QMessageBox::No);
          when_dialog("Security", [&](QDialog* last) { press(last, QMessageBox::No); });
        });
      });
    });
  });
  EXPECT_EQ(WD_LOGINOPT("STOCK", -1, 0), 0);
  ASSERT_EQ(seen.size(), 2u) << "the worker asked during a question and during the form";
  for (const WorkerSaw& saw : seen) expect_nobody(saw);
  EXPECT_EQ(WD_CURRENTLEVEL(kStock), 0);
}

TEST_F(ThreadsQt, AWorkersLoginChangesNothingOfTheMainThreadsSession) {
  host_makes_its_application();
  when_dialog("User Login", [](QDialog* dialog) {
    for (QLineEdit* entry : dialog->findChildren<QLineEdit*>())
      entry->setText(entry->echoMode() == QLineEdit::Password ? "S3cret" : "ann");
    child_with_text<QPushButton>(dialog, "OK")->click();
  });
  ASSERT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll);
  const size_t names_before = all_names(data).size();
  int32_t login = -1, short_login = -1;
  testing::internal::CaptureStderr();
  std::thread worker([&] {
    login = WD_LOGINOPT("PAYROLL", -1, 0);
    short_login = WD_LOGIN("", -1);
  });
  worker.join();
  const std::string said = testing::internal::GetCapturedStderr();
  EXPECT_EQ(login, 0);
  EXPECT_EQ(short_login, 0);
  EXPECT_NE(said.find("Warden: WD_LOGINOPT shows no window: windows are shown only on the thread"), std::string::npos)
      << said;
  EXPECT_NE(said.find("Warden: WD_LOGIN shows no window: "), std::string::npos) << said;
  EXPECT_EQ(said.find("User Login"), std::string::npos) << "the line names the function, not the window: " << said;
  EXPECT_EQ(WD_CURRENTLEVEL(kPayroll), kOperator) << "Ann is still logged in";
  char name[128];
  WD_CURRENTNAME(kPayroll, name, sizeof name);
  EXPECT_EQ(clip(name), "Ann Archer");
  EXPECT_EQ(all_names(data).size(), names_before) << "the application \"0\" was not registered";
}

// Needs a process without a QApplication, as ctest gives every test.
TEST_F(ThreadsQt, ALoginWithoutADisplayRegistersNothingAndEndsNoSession) {
  if (QCoreApplication::instance()) GTEST_SKIP() << "needs a process of its own (run it through ctest)";
  setenv("QT_QPA_PLATFORM", "xcb", 1);
  unsetenv("DISPLAY");
  unsetenv("WAYLAND_DISPLAY");
  ASSERT_EQ(first_login_state("PAYROLL"), kPayroll);
  put_session({kPayroll, ann, kOperator, 0, "ANN"});
  const size_t names_before = all_names(data).size();
  struct Case {
    const char* what;
    const char* name;
    int32_t length, options;
    const char* said;
  } cases[] = {
      {"a new application", "NEWAPP", -1, 0, "Warden: WD_LOGINOPT shows no window: "},
      {"a known one, whose users need the window", "PAYROLL", -1, 1, "Warden: WD_LOGINOPT shows no window: "},
      {"no name at all", nullptr, 0, 64, "Warden: WD_LOGINOPT was refused: the application's name is empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testing::internal::CaptureStderr();
    EXPECT_EQ(WD_LOGINOPT(c.name, c.length, c.options), 0);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.rfind(c.said, 0), 0u) << said;
    EXPECT_EQ(all_names(data).size(), names_before) << "nothing registered";
    EXPECT_EQ(WD_CURRENTLEVEL(kPayroll), kOperator) << "Ann's session stays";
  }
  EXPECT_EQ(WD_APPLICATIONNUMBER("NEWAPP", -1), 0);
  EXPECT_EQ(QCoreApplication::instance(), nullptr);
}

}  // namespace
}  // namespace warden::test
