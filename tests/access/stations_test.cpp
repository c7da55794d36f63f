// Several stations (real processes, each with its own connection) checking
// the same new areas with auditing on, at the same time, and registering
// the same new applications.
#include <gtest/gtest.h>

#include <algorithm>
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
  for (int16_t user = 1; user <= 8; ++user) {
    test::set_access(data, app, user, kInitialAccessHash, 3);
    test::ensure_user_numbered(data, user, app, kOperator);
  }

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

// Sixteen stations register the same three new applications, each in its
// own order, then check the same new areas of one of them with both audit
// switches on. Every initial access of the numbers three applications can
// get is granted beforehand, so a number handed out twice (a fourth one)
// shows as refused rights as well as in the Names table.
TEST_F(Stations, SixteenRegisteringCheckingAndAuditingAtOnceAgreeAndLoseNothing) {
  create_security_file();
  const std::vector<std::string> apps = {"PAYROLL", "STOCK", "LEDGER"};
  // No area is named as its application: such a name is refused (its key
  // is the application's own record in the Names table).
  const std::vector<std::string> areas = {"ORDERS", "CUSTOMERS", "REPORTS", "SHELVES", "ACCOUNTS", "BANK"};
  constexpr int kStations = 16;
  for (int16_t app = 1; app <= static_cast<int16_t>(apps.size()); ++app)
    for (int16_t user = 1; user <= kStations; ++user) {
      test::set_access(data, app, user, kLevelHash, kOperator);
      test::set_access(data, app, user, kInitialAccessHash, 5);
      test::ensure_user_numbered(data, user);
    }
  reset_security_tables();  // no connection may cross the forks below

  auto answers = test::run_stations(kStations, [&](int s) {
    set_file_names();
    std::string out;
    int32_t mine = 0;
    for (size_t i = 0; i < apps.size(); ++i) {
      const std::string& name = apps[(i + static_cast<size_t>(s)) % apps.size()];
      const int32_t number = register_application(name);
      out += "app " + name + "=" + std::to_string(number) + "\n";
      if (name == apps[static_cast<size_t>(s) % apps.size()]) mine = number;
    }
    open_or_create(access_table);
    put_session({mine, static_cast<int16_t>(s + 1), kOperator, 0, "op" + std::to_string(s)});
    warden::security(mine, warden::audit_codes::checks_on);
    warden::security(mine, warden::audit_codes::use_on);
    for (size_t i = 0; i < areas.size(); ++i) {
      const std::string& area = areas[(i + static_cast<size_t>(s)) % areas.size()];
      const int32_t rights = warden::allowed(mine, area);
      out += std::to_string(mine) + " " + area + "=" + std::to_string(look_up_area(mine, area)) + "," +
             std::to_string(rights) + "\n";
    }
    return out;
  });

  // Every station got the same answers, and no number twice.
  ASSERT_EQ(answers.size(), apps.size() + apps.size() * areas.size());
  std::set<std::string> app_numbers;
  std::map<std::string, std::set<std::string>> area_numbers;  // application -> area numbers
  for (const auto& [what, seen] : answers) {
    ASSERT_EQ(seen.size(), 1u) << what << ": the stations disagree";
    const std::string& answer = *seen.begin();
    if (what.rfind("app ", 0) == 0) {
      app_numbers.insert(answer);
    } else {
      EXPECT_EQ(answer.substr(answer.find(',')), ",5") << what << ": the initial access";
      area_numbers[what.substr(0, what.find(' '))].insert(answer.substr(0, answer.find(',')));
    }
  }
  EXPECT_EQ(app_numbers, (std::set<std::string>{"1", "2", "3"}));
  ASSERT_EQ(area_numbers.size(), apps.size());
  for (const auto& [app, numbers] : area_numbers)
    EXPECT_EQ(numbers.size(), areas.size()) << "application " << app << ": an area number given twice";

  // One record per name in the Names table, no more.
  std::map<std::pair<int16_t, std::string>, int> records;
  for (const NameRecord& r : test::all_names(data))
    ++records[{r.hashnumber == 0 ? int16_t{0} : r.appnumber, std::string(r.name, kNameWidth)}];
  EXPECT_EQ(records.size(), apps.size() + apps.size() * areas.size());
  for (const auto& [name, count] : records) EXPECT_EQ(count, 1) << "application " << name.first;

  // One "use" entry for each check of each station (5 has the first right,
  // so no refusal is logged), naming its area: as
  // many for each area as stations worked in its application.
  std::map<std::string, int> stations_of;  // application number -> stations
  for (int s = 0; s < kStations; ++s) ++stations_of[*answers["app " + apps[static_cast<size_t>(s) % apps.size()]].begin()];
  std::map<std::pair<std::string, std::string>, int> entries;  // (application, area) -> entries
  const auto log = test::all_log(data);
  EXPECT_EQ(log.size(), static_cast<size_t>(kStations) * areas.size());
  for (const LogRecord& r : log) ++entries[{std::to_string(r.application), std::to_string(r.windownumber)}];
  EXPECT_EQ(entries.size(), apps.size() * areas.size());
  for (const auto& [key, count] : entries) {
    EXPECT_TRUE(area_numbers[key.first].count(key.second))
        << "an entry for area " << key.second << " of application " << key.first << " nobody checked";
    EXPECT_EQ(count, stations_of[key.first]) << "area " << key.second << " of application " << key.first;
  }
}

}  // namespace
}  // namespace warden
