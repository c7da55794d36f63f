// The rights a check answers stay those of the file: a right changed by
// another station (a real process with its own connection) or by this one
// is answered by the very next check, in both journal modes, however often
// the same right was checked before; so is a backup copied back over the
// file, and a file moved over its path refuses the checks.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "access/access.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "store/store_testing.h"
#include "support/drivers.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/process.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

constexpr int32_t kValues[] = {3, 0, 1, 2, 7, 3, 5};
constexpr int kRounds = 200;
constexpr int16_t kOlly = 2;

class RightsCoherence : public test::WardenTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    if (GetParam()) {
      WARDEN_SQLITE_ONLY("a journal mode");
      test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\njournal=wal\n");
      reload_settings();
    }
    create_security_file();
    app = static_cast<int16_t>(first_login_state());
    AreaMiss miss;
    area = static_cast<int16_t>(find_or_register_area(app, "ORDERS", miss));
    ASSERT_GT(area, 0);
    test::set_access(data, app, kOlly, kLevelHash, kOperator);
    test::set_access(data, app, kOlly, area, kValues[0]);
    test::ensure_user_numbered(data, kOlly);
    reset_security_tables();  // the other station's connection is its own
  }
  void log_olly_in() {
    ASSERT_EQ(first_login_state(), app);
    put_session({app, kOlly, kOperator, 0, "olly"});
  }
  int16_t app = 0;
  int16_t area = 0;
};

TEST_P(RightsCoherence, AnotherStationsChangeIsAnsweredByTheNextCheck) {
  const std::string folder = data;
  const int16_t application = app, orders = area;
  store::testing::Station other([=](int round) {
    test::set_access(folder, application, kOlly, orders, kValues[(round + 1) % std::size(kValues)]);
    return 0;
  });
  log_olly_in();
  int seen = 0;
  for (int round = 0; round < kRounds; ++round) {
    const int32_t before = kValues[round % std::size(kValues)];
    // Checked often before the change, so any remembered answer is old.
    ASSERT_EQ(warden::allowed(app, "ORDERS"), before) << "round " << round;
    ASSERT_EQ(warden::allowed(app, "ORDERS"), before) << "round " << round;
    ASSERT_EQ(other.go(), 0);
    const int32_t after = kValues[(round + 1) % std::size(kValues)];
    if (warden::allowed(app, "ORDERS") == after) ++seen;
  }
  EXPECT_EQ(seen, kRounds);
}

TEST_P(RightsCoherence, ThisStationsOwnChangesAreAnsweredByTheNextCheck) {
  log_olly_in();
  for (int32_t value : kValues) {
    ASSERT_TRUE(put_access(app, kOlly, area, value));
    EXPECT_EQ(warden::allowed(app, "ORDERS"), value);
    EXPECT_EQ(warden::allowed(app, "ORDERS"), value);
  }
  // Removed behind the library's back on the same file: a new record starts
  // from the initial access (none here: no rights).
  AccessRecord record{app, kOlly, area, 0};
  ASSERT_EQ(store::get(access_table.handle, kAccKey, &record), 0);
  ASSERT_EQ(store::erase(access_table.handle), 0);
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 0);
}

INSTANTIATE_TEST_SUITE_P(Journals, RightsCoherence, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wal" : "Rollback"; });

// ---- a backup put back over the file

// The change counter in the file's header (bytes 24 to 27, big-endian).
uint32_t change_counter(const std::string& db) {
  std::ifstream in(db, std::ios::binary);
  unsigned char header[28] = {};
  in.read(reinterpret_cast<char*>(header), sizeof header);
  uint32_t counter = 0;
  for (int i = 24; i < 28; ++i) counter = counter << 8 | header[i];
  return counter;
}

// cp or mv as an administrator runs them.
void run_tool(const std::string& tool, const std::string& from, const std::string& to) {
  const test::ProcessResult done = test::run_program(tool, {from, to}, "/", std::nullopt);
  ASSERT_EQ(done.status, 0) << tool << " " << from << " " << to << ": " << done.err;
}

// With the rollback journal, where a copy can be put back under running stations.
class RightsAfterRestore : public RightsCoherence {
 protected:
  void SetUp() override {
    RightsCoherence::SetUp();
    WARDEN_SQLITE_ONLY("a copy of the data file");
    test::set_access(data, app, kOlly, area, 41);
  }
};

// The backup holds 41; a station sets 40 in a commit that grows the file,
// and this station answers 40 from then on. The backup is copied back over
// the file (cp) and another station commits until the change counter is
// back at the value it had: the next check answers 41, what the file holds.
TEST_P(RightsAfterRestore, ABackupCopiedBackIsAnsweredByTheNextCheck) {
  const std::string db = ward_db(), backup = temp.path() + "/backup.db";
  const int16_t application = app, orders = area;
  store::testing::Station other([=](int round) {
    if (round > 0) return store::testing::tamper(db, "UPDATE access SET access = access WHERE hashnumber = 0");
    return store::testing::tamper(
        db, "BEGIN; UPDATE access SET access = 40 WHERE application = " + std::to_string(application) +
                " AND operator = " + std::to_string(kOlly) + " AND hashnumber = " + std::to_string(orders) +
                "; WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                "INSERT INTO log (operatorcode, application, windownumber, action, date, time, machinename, "
                "description) SELECT zeroblob(8), 1, 0, 1, 20261225, i, zeroblob(8), zeroblob(40) FROM n; COMMIT");
  });
  run_tool("/bin/cp", db, backup);
  ASSERT_EQ(other.go(), SQLITE_OK);
  log_olly_in();
  ASSERT_EQ(warden::allowed(app, "ORDERS"), 40);
  ASSERT_EQ(warden::allowed(app, "ORDERS"), 40);
  const uint32_t counter = change_counter(db);

  run_tool("/bin/cp", backup, db);
  for (int commits = 0; change_counter(db) != counter && commits < 100; ++commits) ASSERT_EQ(other.go(), SQLITE_OK);
  ASSERT_EQ(change_counter(db), counter) << "the counter came back to the value the answer was kept under";
  ASSERT_EQ(test::stored_access(data, app, kOlly, area), std::optional<int32_t>(41));
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 41);
}

// A copy that holds 41 is moved over the file (mv) while this station
// answers 40 from the old one: within a second its checks are refused with
// a message naming the file, and started again the station reads the file
// the path names now.
TEST_P(RightsAfterRestore, AFileMovedOverThePathRefusesTheChecksUntilTheStationStartsAgain) {
  const std::string db = ward_db(), copy = temp.path() + "/copy.db";
  ASSERT_EQ(store::testing::tamper(db, "VACUUM INTO '" + copy + "'"), SQLITE_OK);
  test::set_access(data, app, kOlly, area, 40);
  log_olly_in();
  ASSERT_EQ(warden::allowed(app, "ORDERS"), 40);

  run_tool("/bin/mv", copy, db);
  // The path is looked at once a second at most.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  ui.forget_boxes();
  user.answer("Security", ui::kButtonOk);
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 0);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_NE(ui.boxes()[0].text.find("the data file " + db + " is no longer the file this station opened"),
            std::string::npos)
      << ui.boxes()[0].text;

  reset_security_tables();
  log_olly_in();
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 41);
}

INSTANTIATE_TEST_SUITE_P(Journals, RightsAfterRestore, ::testing::Values(false),
                         [](const auto&) { return "Rollback"; });

}  // namespace
}  // namespace warden
