// The store key check a data file carries: made by the first station (or
// WdInit) that uses a file without one, agreeing for every station with the
// same storekey and refusing one with another key; never a data file made.
// A check deleted, doubled or moved to another record number switches
// nothing off: it is found by what it holds, and only WdInit with the
// installation's key mends it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "support/drivers.h"
#include "store/key_check.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/process.h"
#include "support/tamper.h"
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
  EXPECT_EQ(check_store_key(KeyCheckUse::Look), KeyCheck::Agrees);
  station_key("78");
  EXPECT_EQ(check_store_key(KeyCheckUse::Look), KeyCheck::Disagrees) << "WdInit made the check";

  const std::string before = test::read_file(ward_db());
  test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\nstorekey=78\n" + test::driver_ini_lines());
  auto refused = test::run_program(WARDEN_UTILITY_PATH, work);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is not the key of the security file"), std::string::npos) << refused.err;
  EXPECT_EQ(test::read_file(ward_db()), before);
}

// ---- a check deleted, moved or doubled

constexpr const char* kInstallationKey = "0x01020304";
// Far from the installation's in every byte: a key that differs from it by
// less than 0x20 in each byte reads capitals as capitals.
constexpr const char* kOtherKey = "0x5A3C96E1";

class KeyCheckRepairs : public KeyCheckTest {
 protected:
  // A file in use: the installation's first station registered PAYROLL
  // (its name scrambled with the installation's key) and made the check.
  void SetUp() override {
    KeyCheckTest::SetUp();
    create_security_file();
    station_key(kInstallationKey);
    ASSERT_EQ(warden::login("PAYROLL", warden::login_options::run_without_users), 3);
    warden::logout(1);
  }
  // Each keycheck record as it is, by record number, through the store.
  std::vector<std::pair<int64_t, KeyCheckRecord>> keycheck_records() {
    std::vector<std::pair<int64_t, KeyCheckRecord>> records;
    store::Table* table = nullptr;
    EXPECT_EQ(store::open(table, kKeyCheckTable, data + "/Ward\\!keycheck"), 0) << store::error_text();
    KeyCheckRecord record{};
    int32_t code = store::set_start(table, store::kPhysicalOrder);
    while (code == 0 && (code = store::next(table, &record)) == 0) records.emplace_back(store::record_number(table), record);
    EXPECT_EQ(code, store::kRecordNotAvailable);
    store::close(table);
    return records;
  }
  void add_keycheck_record(int64_t number, const KeyCheckRecord& record) {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kKeyCheckTable, data + "/Ward\\!keycheck"), 0) << store::error_text();
    EXPECT_EQ(store::add_numbered(table, number, &record), 0) << store::error_text();
    EXPECT_EQ(store::keep_numbers_through(table, number), 0) << store::error_text();
    store::close(table);
  }
  // warden-admin check (or WdInit, `program`) run at a station with `key`.
  test::ProcessResult run_with_key(const std::string& program, const std::string& key,
                                   const std::vector<std::string>& args = {}) {
    test::write_file(work + "/Warden.Ini",
                     "[Warden]\npath=" + data + "\nstorekey=" + key + "\n" + test::driver_ini_lines());
    return test::run_program(program, args, work, std::nullopt);
  }
  void expect_refused(const char* what) {
    for (const char* key : {kInstallationKey, kOtherKey, ""}) {
      station_key(key);
      EXPECT_NE(store_key_refusal().find(what), std::string::npos) << "storekey=" << key << ": " << store_key_refusal();
    }
  }
};

// Deleted with the sqlite3 shell, the check is not made again by whatever
// station comes next: every station is refused and writes nothing, warden-admin
// check says so under any key, and WdInit with the installation's key makes
// it again (with another key it refuses and changes nothing).
TEST_F(KeyCheckRepairs, ADeletedCheckRefusesEveryStationUntilWdInitMakesItAgain) {
  test::sqlite3_exec_on(ward_db(), "DELETE FROM keycheck");
  const size_t names_before = test::all_names(data).size();
  expect_refused("was deleted");
  station_key(kOtherKey);
  user.answer("Security", ui::kButtonOk);
  EXPECT_EQ(warden::login("STOCK", warden::login_options::run_without_users), 0);
  EXPECT_EQ(test::all_names(data).size(), names_before);
  EXPECT_TRUE(keycheck_records().empty());
  reset_security_tables();

  for (const char* key : {kInstallationKey, kOtherKey}) {
    auto checked = run_with_key(WARDEN_ADMIN_PATH, key, {"check"});
    EXPECT_EQ(checked.status, 1) << "storekey=" << key << "\n" << checked.out;
    EXPECT_NE(checked.out.find("problem: the store key check was deleted"), std::string::npos) << checked.out;
  }
  const std::string before = test::stored_state(ward_db());
  auto refused = run_with_key(WARDEN_UTILITY_PATH, kOtherKey);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is not the key of the security file"), std::string::npos) << refused.err;
  EXPECT_TRUE(test::stored_state(ward_db()) == before) << "the file was changed";

  auto made = run_with_key(WARDEN_UTILITY_PATH, kInstallationKey);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(keycheck_records().size(), 1u);
  station_key(kInstallationKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Agrees);
  station_key(kOtherKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Disagrees);
}

// A file from before checks (no keycheck table) that holds names gets the
// check only from a station whose key reads them; a new file from any.
TEST_F(KeyCheckRepairs, AnOlderFileGetsTheCheckOfTheKeyItsNamesReadUnder) {
  test::sqlite3_exec_on(ward_db(), "DROP TABLE keycheck");
  station_key("");  // the built-in key
  EXPECT_EQ(check_store_key(), KeyCheck::Disagrees);
  station_key(kOtherKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Disagrees);
  station_key(kInstallationKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Agrees);
  station_key(kOtherKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Disagrees) << "the check was made from the installation's key";
  EXPECT_EQ(keycheck_records().size(), 1u);
}

// The check is the record that holds one, whatever its number: another
// record at number 1 neither refuses the right key nor admits another.
TEST_F(KeyCheckRepairs, TheCheckIsFoundWhateverItsNumber) {
  auto records = keycheck_records();
  ASSERT_EQ(records.size(), 1u);
  const KeyCheckRecord check = records[0].second;
  test::sqlite3_exec_on(ward_db(), "DELETE FROM keycheck");
  KeyCheckRecord other;
  store::clear(kKeyCheckTable, &other);
  set_field(other.hash, "not a check");
  add_keycheck_record(1, other);
  add_keycheck_record(2, check);
  station_key(kInstallationKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Agrees);
  station_key(kOtherKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Disagrees);
  EXPECT_EQ(keycheck_records().size(), 2u) << "nothing was added";
}

// Two checks (as stations with several keys once left) refuse every
// station; warden-admin check reports them; WdInit with a key that does not
// read the names changes nothing, with the installation's key it keeps
// only that key's check.
TEST_F(KeyCheckRepairs, TwoChecksRefuseEveryStationUntilWdInitKeepsTheRightOne) {
  const auto records = keycheck_records();
  ASSERT_EQ(records.size(), 1u);
  KeyCheckRecord another;
  store::clear(kKeyCheckTable, &another);
  set_field(another.hash, "0123456789abcdef0123456789abcdef");  // some other key's
  add_keycheck_record(2, another);
  expect_refused("more than one check");
  reset_security_tables();
  for (const char* key : {kInstallationKey, kOtherKey}) {
    auto checked = run_with_key(WARDEN_ADMIN_PATH, key, {"check"});
    EXPECT_EQ(checked.status, 1) << "storekey=" << key << "\n" << checked.out;
    EXPECT_NE(checked.out.find("holds more than one store key check"), std::string::npos) << checked.out;
  }

  const std::string before = test::stored_state(ward_db());
  auto refused = run_with_key(WARDEN_UTILITY_PATH, kOtherKey);
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("is not the key of the security file"), std::string::npos) << refused.err;
  EXPECT_TRUE(test::stored_state(ward_db()) == before) << "the file was changed";

  auto kept = run_with_key(WARDEN_UTILITY_PATH, kInstallationKey);
  EXPECT_EQ(kept.status, 0) << kept.err;
  const auto after = keycheck_records();
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(field_text(after[0].second.hash), field_text(records[0].second.hash));
  station_key(kInstallationKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Agrees);
  station_key(kOtherKey);
  EXPECT_EQ(check_store_key(), KeyCheck::Disagrees);
}

}  // namespace
}  // namespace warden
