// The rights a check answers stay those of the file: a right changed by
// another station (a real process with its own connection) or by this one
// is answered by the very next check, in both journal modes, however often
// the same right was checked before.
#include <gtest/gtest.h>

#include "access/access.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "store/store_testing.h"
#include "support/drivers.h"
#include "support/fixture.h"
#include "support/people.h"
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
  acc.application = app;
  acc.operator_number = kOlly;
  acc.hashnumber = area;
  ASSERT_EQ(store::get(access_table.handle, kAccKey, &acc), 0);
  ASSERT_EQ(store::erase(access_table.handle), 0);
  EXPECT_EQ(warden::allowed(app, "ORDERS"), 0);
}

INSTANTIATE_TEST_SUITE_P(Journals, RightsCoherence, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wal" : "Rollback"; });

}  // namespace
}  // namespace warden
