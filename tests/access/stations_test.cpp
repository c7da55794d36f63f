// Several stations (real processes, each with its own connection) checking
// the same new areas with auditing on, at the same time.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <set>
#include <sstream>

#include "access/access.h"
#include "access/audit.h"
#include "session/sessions.h"
#include "store/registration.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

class Stations : public test::WardenTest {};

TEST_F(Stations, AgreeOnNewAreasAndLoseNoAuditEntry) {
  create_security_file();
  WD_SETFILENAMES();
  const int32_t app = WD_REGISTER("PAYROLL");
  reset_security_tables();  // no connection may cross the forks below
  for (int16_t user = 1; user <= 8; ++user) test::set_access(data, app, user, kInitialAccessHash, 3);

  const std::vector<std::string> areas = {"ORDERS", "CUSTOMERS", "REPORTS", "STOCK", "LEDGER"};
  constexpr int kStations = 8;
  int pipes[kStations][2];
  std::vector<pid_t> children;
  for (int s = 0; s < kStations; ++s) {
    ASSERT_EQ(pipe(pipes[s]), 0);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(pipes[s][0]);
      test::reset_library_state();
      WD_SETFILENAMES();
      const int32_t mine = WD_REGISTER("PAYROLL");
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
      ssize_t written = write(pipes[s][1], out.data(), out.size());
      _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    close(pipes[s][1]);
    children.push_back(pid);
  }
  std::map<std::string, std::set<std::string>> answers;
  for (int s = 0; s < kStations; ++s) {
    std::string all;
    char buffer[512];
    for (ssize_t n; (n = read(pipes[s][0], buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    close(pipes[s][0]);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);)
      answers[line.substr(0, line.find('='))].insert(line.substr(line.find('=') + 1));
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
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
