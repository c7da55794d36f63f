// WD_ALLOWED while the installation's server is stopped and after it is
// started again, on a cluster of the test's own: each check that cannot
// reach the server shows why in the store failure's warning, with libpq's
// or the server's words, answers no rights and writes nothing; the first
// check after the start answers again. And a station's connection lost
// while it was idle (its backend ended, the server restarted): the next
// check and the next window that opens a table work as before, and while
// the server stays down a window fails with its words and the host goes on.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <cstdlib>

#include "access/access.h"
#include "access/audit.h"
#include "login/change_password.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "support/drivers.h"
#include "support/fixture.h"
#include "support/own_cluster.h"
#include "support/people.h"
#include "ui/toolkit.h"
#include "ui/window_request.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

class ServerRestart : public test::WardenTest {};

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST_F(ServerRestart, AllowedShowsTheServersWordsWhileItIsDownAndAnswersAgainAfterItsStart) {
  if (!test::OwnCluster::server_installed() && !std::getenv("WARDEN_TEST_PG"))
    GTEST_SKIP() << "no PostgreSQL server installed (the postgresql package) and no WARDEN_TEST_PG";
  test::OwnCluster cluster;
  ASSERT_TRUE(cluster.start()) << cluster.why();
  test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\ndriver=postgresql\nconnection=" +
                                             cluster.connection() + "\n");
  reload_settings();
  set_file_names();  // the store now works on the cluster's "data" schema
  create_security_file();
  const int32_t app = first_login_state();
  constexpr int16_t kOlly = 7;
  test::set_access(data, static_cast<int16_t>(app), kOlly, kLevelHash, kOperator);
  test::set_access(data, static_cast<int16_t>(app), kOlly, kInitialAccessHash, 5);
  test::ensure_user_numbered(data, kOlly);
  put_session({app, kOlly, kOperator, 0, "olly"});
  ASSERT_EQ(warden::allowed(app, "ORDERS"), 5);  // registers it, saying so
  ui.forget_boxes();
  ASSERT_EQ(warden::allowed(app, "ORDERS"), 5);
  ASSERT_TRUE(ui.boxes().empty()) << ui.boxes()[0].caption << ": " << ui.boxes()[0].text;
  const size_t names_before = test::all_names(data).size();

  ASSERT_TRUE(cluster.down()) << cluster.why();
  // The first call meets the session the server ended (what it says is
  // the server's goodbye, or libpq's failure to connect again when the
  // call's first statement already found the session gone), the second
  // finds no server to connect to.
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    ui.forget_boxes();
    EXPECT_EQ(warden::allowed(app, "ORDERS"), 0);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].caption, "Security");
    const std::string& text = ui.boxes()[0].text;
    EXPECT_EQ(text.rfind("Unable to check access to ORDERS : ", 0), 0u) << text;
    EXPECT_TRUE(has(text, "(SQLSTATE ")) << text;
    const bool reconnect_failed = has(text, "connection to server on socket") && has(text, "failed");
    if (call == 1) {
      EXPECT_TRUE(reconnect_failed || has(text, "terminating connection") ||
                  has(text, "server closed the connection"))
          << text;
    } else {
      EXPECT_TRUE(reconnect_failed) << text;
    }
  }
  // A new area cannot be registered either, and takes no number.
  ui.forget_boxes();
  EXPECT_EQ(warden::allowed(app, "INVOICES"), 0);
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_EQ(ui.boxes().back().text.rfind("Unable to register INVOICES : connection to server", 0), 0u)
      << ui.boxes().back().text;

  ASSERT_TRUE(cluster.up()) << cluster.why();
  ui.forget_boxes();
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 5);
  EXPECT_TRUE(ui.boxes().empty()) << (ui.boxes().empty() ? "" : ui.boxes()[0].text);
  EXPECT_EQ(test::all_names(data).size(), names_before) << "nothing was written while the server was down";
  EXPECT_EQ(warden::allowed(app, "INVOICES"), 5);
  const int32_t orders = look_up_area(app, "ORDERS");
  EXPECT_EQ(look_up_area(app, "INVOICES"), orders + 1) << "the area gets the number after ORDERS";
  EXPECT_EQ(test::stored_access(data, static_cast<int16_t>(app), kOlly, static_cast<int16_t>(orders + 1)), 5);
  test::reset_library_state();  // the store's connection goes before the cluster
}

// A station logged in to the cluster of the test's own, idle between
// calls; its connection is then lost in one of the ways a server ends it.
class IdleDisconnect : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    if (!test::on_postgresql()) GTEST_SKIP() << "a server's connection: the PostgreSQL runs only";
    if (!test::OwnCluster::server_installed()) GTEST_SKIP() << "no PostgreSQL server installed (the postgresql package)";
    ASSERT_TRUE(cluster.start()) << cluster.why();
    test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\ndriver=postgresql\nconnection=" +
                                               cluster.connection() + "\n");
    reload_settings();
    set_file_names();
    create_security_file();
    app = first_login_state();
    olly = test::add_user(data, "OLLY", "Olly", "Owen", "S3cret");
    test::set_access(data, static_cast<int16_t>(app), olly, kLevelHash, kOperator);
    test::set_access(data, static_cast<int16_t>(app), olly, kInitialAccessHash, 5);
    put_session({app, olly, kOperator, 0, "OLLY"});
    ASSERT_EQ(warden::allowed(app, "ORDERS"), 5);  // registers it, saying so
    ui.forget_boxes();
    ASSERT_EQ(warden::allowed(app, "ORDERS"), 5);
    ASSERT_TRUE(ui.boxes().empty());
  }
  void TearDown() override {
    test::reset_library_state();  // the store's connection goes before the cluster
    WardenTest::TearDown();
  }

  // Ends every other session on the cluster's database, as an
  // administrator's pg_terminate_backend does.
  void terminate_station_backends() {
    PGconn* conn = PQconnectdb(cluster.connection().c_str());
    ASSERT_EQ(PQstatus(conn), CONNECTION_OK) << PQerrorMessage(conn);
    PGresult* r = PQexec(conn,
                         "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                         "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    ASSERT_EQ(PQresultStatus(r), PGRES_TUPLES_OK) << PQerrorMessage(conn);
    EXPECT_NE(std::string(PQgetvalue(r, 0, 0)), "0") << "the station's session was there to end";
    PQclear(r);
    PQfinish(conn);
  }
  void lose_connection(bool restart) {
    if (restart) {
      ASSERT_TRUE(cluster.down()) << cluster.why();
      ASSERT_TRUE(cluster.up()) << cluster.why();
    } else {
      terminate_station_backends();
    }
  }
  std::string boxes_text() const {
    std::string text;
    for (const ui::MessageBox& box : ui.boxes()) text += box.caption + ": " + box.text + "\n";
    return text;
  }
  // Runs Change User Password as a host would: a library that ends the
  // host fails the test, with the words it ended on.
  int32_t change_password_as_a_host() {
    try {
      return run_change_password(app);
    } catch (const ui::Halted& halted) {
      ADD_FAILURE() << "the library ended the host: " << halted.exit_text << "\n" << boxes_text();
      return -1;
    }
  }

  test::OwnCluster cluster;
  int32_t app = 0;
  int16_t olly = 0;
};

struct LostWay {
  const char* what;
  bool restart;
};
constexpr LostWay kLostWays[] = {{"its backend terminated", false}, {"the server restarted", true}};

TEST_F(IdleDisconnect, TheNextCheckAnswersRightWithoutABox) {
  for (const LostWay& way : kLostWays) {
    SCOPED_TRACE(way.what);
    ASSERT_NO_FATAL_FAILURE(lose_connection(way.restart));
    ui.forget_boxes();
    EXPECT_EQ(warden::allowed(app, "ORDERS"), 5);
    EXPECT_TRUE(ui.boxes().empty()) << boxes_text();
    EXPECT_EQ(warden::allowed(app, "ORDERS"), 5);
  }
}

TEST_F(IdleDisconnect, AWindowThatOpensATableAfterwardsWorks) {
  for (const LostWay& way : kLostWays) {
    SCOPED_TRACE(way.what);
    ASSERT_NO_FATAL_FAILURE(lose_connection(way.restart));
    ui.forget_boxes();
    user.in("Change User Password").press("Cancel");
    const int32_t response = change_password_as_a_host();
    EXPECT_EQ(response, ui::kResponseCancelled);
    EXPECT_TRUE(ui.boxes().empty()) << boxes_text();
    EXPECT_TRUE(user.done()) << "the window opened";
    EXPECT_EQ(operators_table.usage, 0);
  }
}

TEST_F(IdleDisconnect, WhileTheServerStaysDownAWindowFailsWithItsWordsAndTheHostGoesOn) {
  ASSERT_TRUE(cluster.down()) << cluster.why();
  for (int call = 1; call <= 2; ++call) {
    SCOPED_TRACE(call);
    ui.forget_boxes();
    const int32_t response = change_password_as_a_host();
    EXPECT_EQ(response, ui::kResponseCancelled);
    ASSERT_EQ(ui.boxes().size(), 1u) << boxes_text();
    EXPECT_EQ(ui.boxes()[0].caption, "File Access Error");
    const std::string& text = ui.boxes()[0].text;
    EXPECT_EQ(text.rfind("File (" + operators_table.full_name + ") could not be opened.  Error: ", 0), 0u) << text;
    EXPECT_TRUE(has(text, "connection to server") && has(text, "(SQLSTATE ")) << text;
    EXPECT_EQ(operators_table.usage, 0) << "the failed open keeps no use";
    EXPECT_EQ(operators_table.handle, nullptr);
  }
  ASSERT_TRUE(cluster.up()) << cluster.why();
  ui.forget_boxes();
  user.in("Change User Password").press("Cancel");
  EXPECT_EQ(run_change_password(app), ui::kResponseCancelled);
  EXPECT_TRUE(ui.boxes().empty()) << boxes_text();
  EXPECT_TRUE(user.done()) << "the window opened once the server was back";
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 5);
}

}  // namespace
}  // namespace warden
