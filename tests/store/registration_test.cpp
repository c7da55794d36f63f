// Registering applications in the Names table.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <set>

#include "support/drivers.h"
#include "access/access.h"
#include "common/text.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/key_check.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/lock_holder.h"
#include "support/people.h"
#include "support/stations.h"
#include "support/tamper.h"
#include "warden/warden.hpp"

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

// Names fold to capitals beyond ASCII, and the 43 bytes kept never end in
// half a character; ASCII names keep the stored form other stations match.
TEST_F(Registration, NamesFoldAccentedLettersAndAreKeptInWholeCharacters) {
  struct Case {
    std::string name, same;  // `same` must find the application `name` registered
    std::string kept;        // the stored name, unscrambled and clipped
  } cases[] = {
      {"Bäckerei", "BÄCKEREI", "BÄCKEREI"},
      {"łódź", "ŁÓDŹ", "ŁÓDŹ"},
      {"склад", "СКЛАД", "СКЛАД"},
      {"λογιστική", "ΛΟΓΙΣΤΙΚΉ", "ΛΟΓΙΣΤΙΚΉ"},
      // 42 bytes of ASCII and an "é": the é would straddle the end.
      {std::string(42, 'a') + "é", std::string(42, 'A') + "É", std::string(42, 'A')},
      {std::string(34, 'x') + "äöüß" + "é", std::string(34, 'X') + "ÄÖÜß" + "É", std::string(34, 'X') + "ÄÖÜß"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = names().size();
    const int32_t number = register_application(c.name);
    EXPECT_EQ(register_application(c.same), number);
    const std::vector<NameRecord> all = names();
    ASSERT_EQ(all.size(), before + 1);
    const std::string kept(clip(store_scramble(field_text(all.back().name)).substr(0, kNameWidth)));
    EXPECT_EQ(kept, c.kept);
    EXPECT_EQ(clip(app_name(number)), c.kept);
  }
}

// Files hold names that earlier builds registered with only ASCII letters
// upper-cased: those applications and areas keep their numbers (and with
// them their users and rights) instead of being registered again.
TEST_F(Registration, NamesAnEarlierBuildRegisteredAreFoundAgain) {
  auto earlier_form = [](std::string name) {
    for (char& ch : name)
      if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 'a' + 'A');
    return store_scramble(name).substr(0, kNameWidth);
  };
  {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kNamesTable, names_table.full_name), 0);
    NameRecord app{}, area{};
    store::clear(kNamesTable, &app);
    app.appnumber = 1;
    set_field(app.name, earlier_form("Bäckerei"));
    ASSERT_EQ(store::add(table, &app), 0);
    store::clear(kNamesTable, &area);
    area.appnumber = 1;
    set_field(area.name, earlier_form("Lieferschein-Prüfung"));
    area.hashnumber = 2;
    ASSERT_EQ(store::add(table, &area), 0);
    store::close(table);
  }
  EXPECT_EQ(register_application("Bäckerei"), 1);
  ASSERT_EQ(open_or_create(access_table), 0);
  EXPECT_EQ(look_up_area(1, "Lieferschein-Prüfung"), 2);
  EXPECT_EQ(names().size(), 2u) << "nothing registered again";
  // A name that differs only where the fold does is still its own.
  EXPECT_EQ(look_up_area(1, "Lieferschein-Prufung"), 0);
}

TEST_F(Registration, AsciiNamesAreStoredAsTheyAlwaysWere) {
  // Blanks within the width are part of the name's scrambled groups.
  const std::string names_given[] = {"PAYROLL", "orders", "a name with blanks",
                                     std::string(40, 'N') + "  X tail", std::string(60, 'q')};
  for (const std::string& name : names_given) {
    SCOPED_TRACE(name);
    std::string capitals = name;
    for (char& ch : capitals) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    const int32_t number = register_application(name);
    const std::vector<NameRecord> all = names();
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(all.back().appnumber, number);
    EXPECT_EQ(field_text(all.back().name), store_scramble(capitals).substr(0, kNameWidth));
  }
}

TEST_F(Registration, AMissingFileShowsItsMessageAndEndsTheHost) {
  ASSERT_TRUE(security_data_exists());
  remove_security_data();
  EXPECT_THROW(register_application("PAYROLL"), ui::headless::Halted);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Security");
  EXPECT_EQ(ui.boxes()[0].text,
            "Unable to open Security Access file. | Consult your application supplier. ");
  EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::Exclamation);
  EXPECT_EQ(user.windows_seen().size(), 0u);
  EXPECT_FALSE(security_data_exists()) << "the library never creates the security file";
}

// A Names table the store cannot read: the box gives the driver's own
// words, not the store's "File System Error", and nothing is written.
TEST_F(Registration, ADamagedFileIsReportedAndNeverRewritten) {
  std::string before, driver_text;
  if (test::on_postgresql()) {
    // A Names table holding a record, that this role may no longer use.
    EXPECT_EQ(register_application("STOCK"), 1);
    test::reset_library_state();
    set_file_names();
    before = test::stored_state(ward_db());
    test::sqlite3_exec_on(ward_db(), "REVOKE ALL ON sna FROM CURRENT_USER");
    driver_text = test::permission_denied_text("table sna");
  } else {
    std::filesystem::remove(ward_db());
    before = std::string(4096, 'G');
    test::write_file(ward_db(), before);
    driver_text = "file is not a database (26)";
  }
  int32_t number = register_application("PAYROLL");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "File Error 2 Names :" + driver_text);
  EXPECT_EQ(number, 0) << "no number is handed out that was not stored";
  if (test::on_postgresql()) test::sqlite3_exec_on(ward_db(), "GRANT ALL ON sna TO CURRENT_USER");
  EXPECT_EQ(test::stored_state(ward_db()), before);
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

// What keeps a registration from storing its record.
enum class Obstacle {
  Lock,      // another station holds the write lock past our timeout
  DiskFull,  // every add to the Names table fails
};

struct ObstacleCase {
  const char* what;
  Obstacle obstacle;
  std::string (*driver_text)();  // what the box must say after the store's words
};

const ObstacleCase kObstacles[] = {
    {"a lock held past the timeout", Obstacle::Lock, test::locked_text},
    {"a full disk", Obstacle::DiskFull, test::disk_full_text},
};

// A login whose application cannot be stored fails with the driver's text,
// makes no session and leaves no number taken: the next registration, once
// the obstacle is gone, gets the number a fresh file gives.
TEST_F(Registration, AnApplicationThatCannotBeStoredFailsTheLogin) {
  for (const ObstacleCase& c : kObstacles) {
    SCOPED_TRACE(c.what);
    // A file in use already carries its key check, so only the
    // registration meets the obstacle.
    test::reset_library_state();
    set_file_names();
    ASSERT_EQ(check_store_key(), KeyCheck::Agrees);
    test::reset_library_state();
    ui.forget_boxes();
    test::LockHolder other(ward_db());
    set_file_names();  // which sets the store's defaults: the short wait comes after
    store::configure(test::test_store_options(store::Options{false, 100}));
    if (c.obstacle == Obstacle::Lock) {
      ASSERT_TRUE(other.hold());
    } else {
      // As a full disk does, without filling one: the add fails inside the
      // driver with its own message (chmod cannot stop the tests' root).
      test::refuse_writes(ward_db(), "full_disk", "sna", "INSERT", "disk full");
    }
    EXPECT_EQ(warden::login("NEWAPP"), 0);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].caption, "Security");
    EXPECT_EQ(ui.boxes()[0].text, "Unable to register the application : " + c.driver_text());
    EXPECT_EQ(find_session(1), nullptr) << "no session for a number that does not exist";
    EXPECT_EQ(user.windows_seen().size(), 0u) << "no login window for it either";

    if (c.obstacle == Obstacle::Lock)
      other.release();
    else
      test::drop_refusal(ward_db(), "full_disk", "sna");
    EXPECT_TRUE(names().empty());
    EXPECT_EQ(register_application("NEWAPP"), 1);
    test::reset_library_state();
    remove_security_data();
    create_security_file();
  }
}

// A Names table holding `records` records, added at once (one transaction):
// for an application kind, applications 1, 2, ...; for an area kind, the
// application PAYROLL (1) and its areas 2, 3, ...
enum class Kind { Application, Area };

struct NumberCase {
  const char* what;
  Kind kind;
  int32_t records;
  int16_t deleted;   // a number whose record an administrator removed, or 0
  int32_t expected;  // the new name's number, or 0 when none is left
};

const NumberCase kNumberCases[] = {
    {"application: the last number", Kind::Application, 32766, 0, 32767},
    {"application: past the 16-bit range", Kind::Application, 32767, 0, 0},
    {"application: the count would wrap to the initial access", Kind::Application, 65534, 0, 0},
    {"application: the count would wrap to the workgroup", Kind::Application, 65525, 0, 0},
    {"application: a gap in the count meets a used number", Kind::Application, 3, 2, 0},
    {"area: the last number", Kind::Area, 32766, 0, 32767},
    {"area: past the 16-bit range", Kind::Area, 32767, 0, 0},
    {"area: the count would wrap to the initial access", Kind::Area, 65534, 0, 0},
    {"area: the count would wrap to the level", Kind::Area, 65535, 0, 0},
    {"area: a gap in the count meets a used number", Kind::Area, 3, 2, 0},
};

void PrintTo(const NumberCase& c, std::ostream* out) { *out << c.what; }

class Numbers : public Registration, public ::testing::WithParamInterface<NumberCase> {
 protected:
  void fill(const NumberCase& c) {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kNamesTable, names_table.full_name), 0);
    {
      store::Batch batch(table);
      ASSERT_TRUE(batch.active());
      NameRecord r;
      for (int32_t n = 1; n <= c.records; ++n) {
        store::clear(kNamesTable, &r);
        const bool area = c.kind == Kind::Area && n > 1;
        r.appnumber = static_cast<int16_t>(area ? 1 : n);
        r.hashnumber = static_cast<int16_t>(area ? n : 0);
        set_field(r.name, store_scramble(n == 1 ? "PAYROLL" : "N" + std::to_string(n)));
        ASSERT_EQ(store::add(table, &r), 0) << n;
      }
      ASSERT_EQ(batch.commit(), 0);
    }
    store::close(table);
    if (c.deleted)
      test::sqlite3_exec_on(ward_db(), "DELETE FROM sna WHERE " +
                                           std::string(c.kind == Kind::Area ? "hashnumber" : "appnumber") +
                                           " = " + std::to_string(c.deleted));
  }
};

TEST_P(Numbers, NoNumberIsHandedOutBeyondTheRangeOrTwice) {
  const NumberCase& c = GetParam();
  fill(c);
  const size_t before = names().size();
  int32_t number = 0;
  if (c.kind == Kind::Application) {
    number = register_application("NEWAPP");
  } else {
    ASSERT_EQ(register_application("PAYROLL"), 1);
    open_or_create(access_table);
    // An initial access of 5, so an area number that fell on the initial
    // access record (-1) or the level (0) would show in the answer.
    test::set_access(data, 1, 7, kLevelHash, kOperator);
    test::set_access(data, 1, 7, kInitialAccessHash, 5);
    test::ensure_user_numbered(data, 7);
    put_session({1, 7, kOperator, 0, "olly"});
    const size_t rights = test::all_access(data).size();
    EXPECT_EQ(warden::allowed(1, "NEWAREA"), c.expected ? 5 : 0);
    number = look_up_area(1, "NEWAREA");
    EXPECT_EQ(test::all_access(data).size(), rights + (c.expected ? 1 : 0))
        << "an access record only for a number the area got";
  }
  EXPECT_EQ(number, c.expected);
  const std::vector<NameRecord> after = names();
  if (c.expected) {
    ASSERT_EQ(after.size(), before + 1);
    const NameRecord& added = after.back();
    EXPECT_EQ(c.kind == Kind::Area ? added.hashnumber : added.appnumber, c.expected);
    return;
  }
  EXPECT_EQ(after.size(), before) << "nothing is written";
  ASSERT_FALSE(ui.boxes().empty());
  EXPECT_EQ(ui.boxes().back().caption, "Security");
  const std::string name = c.kind == Kind::Area ? "NEWAREA" : "NEWAPP";
  EXPECT_EQ(ui.boxes().back().text, "No number is left in the security file to register " + name +
                                        ". | Consult your application supplier. ");
}

INSTANTIATE_TEST_SUITE_P(Registration, Numbers, ::testing::ValuesIn(kNumberCases),
                         [](const ::testing::TestParamInfo<NumberCase>& info) {
                           std::string name;
                           for (const char* p = info.param.what; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

}  // namespace
}  // namespace warden
