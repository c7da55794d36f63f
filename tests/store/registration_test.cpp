// Registering applications in the Names table.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>

#include "access/access.h"
#include "common/text.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/stations.h"

namespace warden {
namespace {

class Registration : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    set_file_names();
  }
  // Every Names record, read through a connection of its own.
  std::vector<NameRecord> names() {
    std::vector<NameRecord> all;
    store::Table* table = nullptr;
    EXPECT_EQ(store::open(table, kNamesTable, names_table.full_name), 0);
    NameRecord record;
    store::set_start(table, store::kPhysicalOrder);
    while (store::next(table, &record) == 0) all.push_back(record);
    store::close(table);
    return all;
  }
};

TEST_F(Registration, SameNameInAnyCaseIsOneApplication) {
  int32_t first = register_application("Payroll");
  EXPECT_EQ(first, 1);
  EXPECT_EQ(register_application("PAYROLL"), first);
  EXPECT_EQ(register_application("payroll"), first);
  auto all = names();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].appnumber, 1);
  EXPECT_EQ(all[0].hashnumber, 0);
  EXPECT_EQ(field_text(all[0].name), store_scramble("PAYROLL").substr(0, kNameWidth))
      << "names are stored upper-cased and scrambled";
  EXPECT_EQ(app_name(first), padded("PAYROLL", kNameWidth));
  EXPECT_EQ(names_table.usage, 3) << "every registration takes a use that is never given back";
}

TEST_F(Registration, NewNumbersCountEveryNamesRecord) {
  EXPECT_EQ(register_application("PAYROLL"), 1);
  open_or_create(access_table);
  AreaMiss miss;
  EXPECT_EQ(find_or_register_area(1, "ORDERS", miss), 2);
  EXPECT_EQ(find_or_register_area(1, "REPORTS", miss), 3);
  EXPECT_EQ(register_application("STOCK"), 4);
  // An area of the same name as an application is a different record.
  EXPECT_EQ(register_application("ORDERS"), 5);
  EXPECT_EQ(names().size(), 5u);
}

TEST_F(Registration, ALongNameIsRegisteredOnce) {
  const std::string long_name(60, 'L');
  int32_t number = register_application(long_name);
  EXPECT_EQ(register_application(long_name), number);
  EXPECT_EQ(names().size(), 1u);
  EXPECT_EQ(app_name(number), std::string(kNameWidth, 'L'));
}

TEST_F(Registration, AMissingFileShowsItsMessageAndEndsTheHost) {
  std::filesystem::remove(ward_db());
  EXPECT_THROW(register_application("PAYROLL"), ui::headless::Halted);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Security");
  EXPECT_EQ(ui.boxes()[0].text,
            "Unable to open Security Access file. | Consult your application supplier. ");
  EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::Exclamation);
  EXPECT_EQ(user.windows_seen().size(), 0u);
  EXPECT_FALSE(test::file_exists(ward_db())) << "the library never creates the security file";
}

TEST_F(Registration, ADamagedFileIsReportedAndNeverRewritten) {
  std::filesystem::remove(ward_db());
  const std::string garbage(4096, 'G');
  test::write_file(ward_db(), garbage);
  int32_t number = register_application("PAYROLL");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text.rfind("File Error 2 Names :", 0), 0u) << ui.boxes()[0].text;
  EXPECT_GT(ui.boxes()[0].text.size(), std::string("File Error 2 Names :").size());
  EXPECT_EQ(number, 1);
  EXPECT_EQ(test::read_file(ward_db()), garbage);
}

TEST_F(Registration, StationsRegisteringAtOnceAgreeOnOneRecordPerName) {
  const std::vector<std::string> apps = {"ALPHA", "BETA", "GAMMA", "DELTA", "EPSILON", "ZETA"};
  auto numbers = test::run_stations(6, [&](int station) {
    // Each station registers the names in its own order.
    set_file_names();
    std::string out;
    for (size_t i = 0; i < apps.size(); ++i) {
      const std::string& name = apps[(i + station) % apps.size()];
      out += name + "=" + std::to_string(register_application(name)) + "\n";
    }
    return out;
  });
  ASSERT_EQ(numbers.size(), apps.size());
  std::set<std::string> distinct;
  for (const auto& [name, seen] : numbers) {
    EXPECT_EQ(seen.size(), 1u) << name << " got more than one number";
    distinct.insert(*seen.begin());
  }
  EXPECT_EQ(distinct.size(), apps.size());
  EXPECT_EQ(names().size(), apps.size());
}

}  // namespace
}  // namespace warden
