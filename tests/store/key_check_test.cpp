// The store key check a data file carries: made by the first station (or
// WdInit) that uses a file without one, agreeing for every station with the
// same storekey and refusing one with another key; never a data file made.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/drivers.h"
#include "store/key_check.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "common/build_variant.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/process.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

class KeyCheckTest : public test::WardenTest {
 protected:
  // This station's Warden.Ini with the given storekey (none: the built-in one).
  void station_key(const std::string& key) {
    test::write_file(work + "/Warden.Ini",
                     "[Warden]\npath=" + data + "\n" + (key.empty() ? "" : "storekey=" + key + "\n") + test::driver_ini_lines());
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

// A station whose storekey disagrees is refused at its first use of the
// file: the login answers 0 and writes nothing, nor does an access check.
TEST_F(KeyCheckTest, AStationWithAnotherKeyIsRefusedAndWritesNothing) {
  create_security_file();
  station_key("0x01020304");
  EXPECT_EQ(warden::login("PAYROLL", warden::login_options::run_without_users), 3);
  const size_t names_before = test::all_names(data).size();
  const size_t access_before = test::all_access(data).size();

  warden::logout(1);
  station_key("0x0A0B0C0D");
  ui.forget_boxes();
  user.answer("Security", ui::kButtonOk);
  EXPECT_EQ(warden::login("STOCK", warden::login_options::run_without_users), 0);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_NE(ui.boxes()[0].text.find("is not the key of the security file"), std::string::npos)
      << ui.boxes()[0].text;
  // A host that checks an area without a login gets nothing, and the file
  // is not even read for it.
  EXPECT_EQ(warden::allowed(1, "ORDERS"), 0);
  EXPECT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(test::all_names(data).size(), names_before);
  EXPECT_EQ(test::all_access(data).size(), access_before);
}

// WdInit makes the check in a file it creates, and says so when the file's
// key is another than the station's (status 1), changing nothing.
TEST_F(KeyCheckTest, WdInitMakesTheCheckAndRefusesAnotherKey) {
  std::filesystem::create_directories(data);
  test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\nstorekey=77\n" + test::driver_ini_lines());
  auto made = test::run_program(WARDEN_UTILITY_PATH, work);
  ASSERT_EQ(made.status, 0) << made.err;
  station_key("77");
  EXPECT_EQ(check_store_key(false), KeyCheck::Agrees);
  station_key("78");
  EXPECT_EQ(check_store_key(false), KeyCheck::Disagrees) << "WdInit made the check";

  const std::string before = test::read_file(ward_db());
  test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\nstorekey=78\n" + test::driver_ini_lines());
  auto refused = test::run_program(WARDEN_UTILITY_PATH, work);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is not the key of the security file"), std::string::npos) << refused.err;
  EXPECT_EQ(test::read_file(ward_db()), before);
}

}  // namespace
}  // namespace warden
