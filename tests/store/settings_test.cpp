// The server settings of Warden.Ini: the driver chosen, and a connection
// string that carries a password, which is refused where the server is
// first needed instead of being used from a file every station shares.
#include <gtest/gtest.h>

#include <string>

#include "store/settings.h"
#include "support/fixture.h"
#include "support/listener.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

class ServerSettings : public test::WardenTest {};

// The rule itself: a password in any of libpq's forms, in any case,
// quoted or percent-encoded, and in a string libpq cannot read; nothing
// else. Reading Warden.Ini says nothing of it (the refusal comes at the
// first call that needs the server, see below).
TEST_F(ServerSettings, AConnectionNamesAPasswordInAnyOfItsForms) {
  const struct {
    const char* connection;
    bool names_password;
  } cases[] = {
      {"host=db dbname=warden user=warden", false},
      {"service=warden", false},
      {"postgresql://warden@db/warden", false},
      {"postgres://db:5433/warden?sslmode=verify-full&sslcert=/etc/warden/station.crt", false},
      {"host=db application_name='password desk'", false},  // read: the word alone is no password
      {"host=db password=", false},                         // an empty one names nothing
      {"postgresql://warden:@db/warden", false},
      {"host=db password=secret", true},
      {"host=db  password = 'se cret'", true},
      {"host=db password='se\\'cret'", true},
      {"PASSWORD=secret host=db", true},
      {"host=db Password=secret", true},
      {"postgresql://warden:secret@db/warden", true},
      {"postgres://warden:secret@db1:5432,db2:5432/warden", true},
      {"POSTGRESQL://warden:secret@db/warden", true},
      {"postgresql://db/warden?password=secret", true},
      {"postgresql://db/warden?sslmode=require&PASSWORD=secret", true},
      {"postgresql://db/warden?pass%77ord=secret", true},
      {"postgresql://db/warden?pass%77ord=secret&unknown=1", true},
      {"host='unclosed password=secret", true},  // unreadable: the word counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    EXPECT_EQ(connection_names_password(c.connection), c.names_password);
    test::write_file(work + "/Warden.Ini",
                     std::string("[Warden]\npath=") + data + "\ndriver=postgresql\nconnection=" + c.connection + "\n");
    reload_settings();
    EXPECT_TRUE(settings().postgresql);
    EXPECT_EQ(settings().connection, c.connection);
    EXPECT_TRUE(settings().problems.empty()) << settings().problems[0];
  }
}

// The library's first call that needs the server, a login: with a password
// in the connection it shows the store's failure saying where the password
// belongs, never shows the password, and connects to nothing; the same
// connection without the password is tried (and fails at this listener,
// which is no server).
TEST_F(ServerSettings, AConnectionThatNamesAPasswordIsRefusedBeforeAnyServerIsAsked) {
  test::CountingListener server(temp.path());
  ASSERT_TRUE(server.listening()) << server.why();
  const std::string uri_tail = "/warden?host=" + temp.path() + "&port=5432&connect_timeout=10";
  const struct {
    std::string connection;
    bool refused;
  } cases[] = {
      {server.connection() + " password=secret", true},
      {server.connection() + " PASSWORD='se cret'", true},
      {"postgresql://warden:secret@" + uri_tail, true},
      {"postgresql://warden@" + uri_tail + "&password=secret", true},
      {server.connection(), false},
      {"postgresql://warden@" + uri_tail, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    test::reset_library_state();
    test::write_file(work + "/Warden.Ini",
                     "[Warden]\npath=" + data + "\ndriver=postgresql\nconnection=" + c.connection + "\n");
    reload_settings();
    ui.forget_boxes();
    const int tried_before = server.connections();
    EXPECT_EQ(warden::login("PAYROLL"), 0);
    ASSERT_EQ(ui.boxes().size(), 1u);
    const std::string& text = ui.boxes()[0].text;
    EXPECT_EQ(text.rfind("File Error 2 Names :", 0), 0u) << text;
    EXPECT_EQ(text.find("secret"), std::string::npos) << text;
    EXPECT_EQ(text.find("se cret"), std::string::npos) << text;
    if (c.refused) {
      EXPECT_NE(text.find("the connection names a password"), std::string::npos) << text;
      EXPECT_NE(text.find("password file (~/.pgpass or PGPASSFILE)"), std::string::npos) << text;
      EXPECT_NE(text.find("client certificate"), std::string::npos) << text;
      EXPECT_EQ(server.connections(), tried_before) << "nothing may connect";
    } else {
      EXPECT_EQ(text.find("names a password"), std::string::npos) << text;
      EXPECT_GT(server.connections(), tried_before) << "a connection without a password is tried";
    }
  }
  test::reset_library_state();
}

}  // namespace
}  // namespace warden
