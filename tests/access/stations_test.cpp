// Several stations (real processes, each with its own connection) checking
// the same new areas with auditing on, at the same time.
#include <gtest/gtest.h>

#include <map>
#include <set>

#include "access/access.h"
#include "access/audit.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/stations.h"
#include "support/people.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

class Stations : public test::WardenTest {};

TEST_F(Stations, AgreeOnNewAreasAndLoseNoAuditEntry) {
  create_security_file();
  set_file_names();
  const int32_t app = register_application("PAYROLL");
  reset_security_tables();  // no connection may cross the forks below
  for (int16_t user = 1; user <= 8; ++user) test::set_access(data, app, user, kInitialAccessHash, 3);

  const std::vector<std::string> areas = {"ORDERS", "CUSTOMERS", "REPORTS", "STOCK", "LEDGER"};
  constexpr int kStations = 8;
  auto answers = test::run_stations(kStations, [&](int s) {
    set_file_names();
    const int32_t mine = register_application("PAYROLL");
    open_or_create(access_table);
    put_session({mine, static_cast<int16_t>(s + 1), kOperator, 0, "op" + std::to_string(s)});
    warden::security(mine, warden::audit_codes::checks_on);
    warden::security(mine, warden::audit_codes::use_on);
    std::string out;
    for (size_t i = 0; i < areas.size(); ++i) {
      const std::string& area = areas[(i + s) % areas.size()];
      int32_t rights = warden::allowed(mine, area);
      out += area + "=" + std::to_string(look_up_area(mine, area)) + "," + std::to_string(rights) + "\n";
    }
    return out;
  });
  ASSERT_EQ(answers.size(), areas.size());
  for (const auto& [area, seen] : answers)
    EXPECT_EQ(seen.size(), 1u) << area << ": every station gets the same number and rights";

  std::map<std::string, int> records;
  for (const NameRecord& r : test::all_names(data))
    if (r.hashnumber != 0) ++records[std::string(r.name, kNameWidth)];
  EXPECT_EQ(records.size(), areas.size());
  for (const auto& [name, count] : records) EXPECT_EQ(count, 1);

  // Every right granted (initial access 3), so one "use" entry per check.
  EXPECT_EQ(test::all_log(data).size(), static_cast<size_t>(kStations) * areas.size());
}

}  // namespace
}  // namespace warden
