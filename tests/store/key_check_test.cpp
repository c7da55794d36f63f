// The store key check a data file carries: made by the first station (or
// WdInit) that uses a file without one, agreeing for every station with the
// same storekey and refusing one with another key; never a data file made.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/key_check.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "support/fixture.h"

namespace warden {
namespace {

class KeyCheckTest : public test::WardenTest {
 protected:
  // This station's Warden.Ini with the given storekey (none: the built-in one).
  void station_key(const std::string& key) {
    test::write_file(work + "/Warden.Ini",
                     "[Warden]\npath=" + data + "\n" + (key.empty() ? "" : "storekey=" + key + "\n"));
    reset_security_tables();
    reload_settings();
    set_file_names();
  }
};

TEST_F(KeyCheckTest, TheFirstStationMakesTheCheckAndOthersAreComparedWithIt) {
  create_security_file();
  struct Step {
    const char* key;
    KeyCheck expected;
  } steps[] = {
      {"0x01020304", KeyCheck::Agrees},     // a file from before checks: this key is the file's now
      {"0x01020304", KeyCheck::Agrees},     // the same key again (written in decimal below too)
      {"16909060", KeyCheck::Agrees},
      {"0x01020305", KeyCheck::Disagrees},  // one bit off
      {"", KeyCheck::Disagrees},            // the built-in key
  };
  for (const Step& s : steps) {
    station_key(s.key);
    EXPECT_EQ(check_store_key(), s.expected) << "storekey=" << s.key;
  }
  // The check holds no form of the key that scrambling would give back.
  const std::string bytes = test::read_file(ward_db());
  EXPECT_EQ(bytes.find("\x04\x03\x02\x01"), std::string::npos);
}

TEST_F(KeyCheckTest, NoDataFileIsMadeForTheCheck) {
  station_key("");
  EXPECT_EQ(check_store_key(), KeyCheck::NoFile);
  EXPECT_FALSE(std::filesystem::exists(ward_db()));
}

}  // namespace
}  // namespace warden
