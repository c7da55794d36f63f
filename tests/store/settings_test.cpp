// The server settings of Warden.Ini: the driver chosen, and a connection
// string that carries a password, which is said instead of being used
// quietly from a file every station shares.
#include <gtest/gtest.h>

#include <string>

#include "store/settings.h"
#include "support/fixture.h"

namespace warden {
namespace {

class ServerSettings : public test::WardenTest {};

TEST_F(ServerSettings, AConnectionThatCarriesAPasswordIsSaid) {
  const struct {
    const char* connection;
    bool names_password;
  } cases[] = {
      {"host=db dbname=warden user=warden", false},
      {"service=warden", false},
      {"postgresql://warden@db/warden", false},
      {"host=db password=secret", true},
      {"host=db  password = 'se cret'", true},
      {"postgresql://warden:secret@db/warden", true},
      {"postgresql://db/warden?password=secret", true},
      {"host=db password=", false},  // an empty one names nothing
      {"host='unclosed password=secret", true},  // unreadable: the word counts
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.connection);
    EXPECT_EQ(connection_names_password(c.connection), c.names_password);
    test::write_file(work + "/Warden.Ini",
                     std::string("[Warden]\npath=") + data + "\ndriver=postgresql\nconnection=" + c.connection + "\n");
    reload_settings();
    EXPECT_TRUE(settings().postgresql);
    const bool said = settings().problems.size() == 1 &&
                      settings().problems[0].find("the connection names a password") != std::string::npos;
    EXPECT_EQ(said, c.names_password);
    if (!c.names_password) {
      EXPECT_TRUE(settings().problems.empty());
    }
  }
}

}  // namespace
}  // namespace warden
