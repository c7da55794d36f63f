// WD_ALLOWED and WD_LOGINOPT while the server stops answering (a stalling
// proxy between the library and the test server): the call gives up within
// its bound, answers nothing and shows why, naming the server; once the
// server answers again the next call is right. Server runs only.
#include <gtest/gtest.h>

#include "access/access.h"
#include "access/allowed.h"
#include "login/login.h"
#include "session/sessions.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "support/drivers.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/stalling_proxy.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

class StalledServer : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    if (!test::on_postgresql()) GTEST_SKIP() << "server only: a proxy in front of the server";
    ASSERT_TRUE(proxy.start(test::test_connection())) << proxy.why();
    create_security_file();
    set_file_names();  // which sets the store's defaults: the proxy and the short wait come after
    store::Options options = test::test_store_options(store::Options{false, 100});
    options.connection = proxy.connection();
    store::configure(options);
    app = first_login_state();
    test::set_access(data, app, kOlly, kLevelHash, kOperator);
    test::set_access(data, app, kOlly, kInitialAccessHash, 5);
    test::ensure_user_numbered(data, kOlly);
  }
  static constexpr int16_t kOlly = 7;
  test::StallingProxy proxy;
  int32_t app = 0;
};

TEST_F(StalledServer, ACheckGivesUpNamingTheServerAndTheNextIsRight) {
  put_session({app, kOlly, kOperator, 0, "olly"});
  ASSERT_EQ(warden::allowed(app, "ORDERS"), 5);
  ui.forget_boxes();
  int32_t answer = -1;
  EXPECT_TRUE(proxy.returns_while_stalled([&] { answer = warden::allowed(app, "ORDERS"); }))
      << "WD_ALLOWED waited for the stalled server past the watchdog";
  EXPECT_EQ(answer, 0);
  ASSERT_FALSE(ui.boxes().empty());
  const std::string& text = ui.boxes().back().text;
  EXPECT_EQ(ui.boxes().back().caption, "Security");
  EXPECT_NE(text.find("Unable to check access to ORDERS : the server 127.0.0.1:"), std::string::npos) << text;
  EXPECT_NE(text.find("did not answer within"), std::string::npos) << text;

  ui.forget_boxes();
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 5) << "the next check, once the server answers";
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(StalledServer, ALoginGivesUpNamingTheServerAndTheNextLogsIn) {
  const int16_t ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
  test::set_access(data, app, ann, kLevelHash, kOperator);
  ui.forget_boxes();
  int32_t answer = -1;
  EXPECT_TRUE(proxy.returns_while_stalled([&] {
    user.in("User Login").type("Login", "ann").type("Password", "S3cret").press("OK");
    answer = warden::login("PAYROLL");
  })) << "WD_LOGINOPT waited for the stalled server past the watchdog";
  EXPECT_EQ(answer, 0);
  std::string shown;
  for (const ui::MessageBox& box : ui.boxes()) shown += box.caption + ": " + box.text + "\n";
  EXPECT_NE(shown.find("127.0.0.1:"), std::string::npos) << shown;
  EXPECT_NE(shown.find("did not answer within"), std::string::npos) << shown;

  ui.forget_boxes();
  reset_sessions();
  // The person types again, unless the stalled login gave up before its window.
  if (user.done()) user.in("User Login").type("Login", "ann").type("Password", "S3cret").press("OK");
  EXPECT_EQ(warden::login("PAYROLL"), app) << "the next login, once the server answers";
  EXPECT_EQ(warden::current_level(app), kOperator);
  for (const ui::MessageBox& box : ui.boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
}

}  // namespace
}  // namespace warden
