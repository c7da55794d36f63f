// Record store tests of the data file itself: creating it, opening tables,
// the stored layout checks (46, 47) and key rebuilding, and files that are
// not sound databases, which must be refused and left as they are.
#include <sys/stat.h>

#include <vector>

#include "store_testing.h"

namespace warden::store::testing {
namespace {

class StoreFiles : public ::testing::Test {
 protected:
  void TearDown() override { close(table_); }

  void create_operators() { ASSERT_EQ(create(kOperatorsTable, folder_.table_name("ope")), 0); }

  TempFolder folder_;
  Table* table_ = nullptr;
};

TEST_F(StoreFiles, OpeningAMissingFileGives2AndCreatesNothing) {
  EXPECT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope")), kFileNotFound);
  EXPECT_EQ(error_code(), kFileNotFound);
  EXPECT_EQ(table_, nullptr);
  EXPECT_TRUE(std::filesystem::is_empty(folder_.path()));
}

TEST_F(StoreFiles, OpeningATableTheFileDoesNotHoldGives2) {
  create_operators();
  EXPECT_EQ(open(table_, kAccessTable, folder_.table_name("access")), kFileNotFound);
  EXPECT_EQ(table_, nullptr);
}

TEST_F(StoreFiles, TrailingBlanksOfAFullNameAreNotPartOfIt) {
  create_operators();
  std::string padded = folder_.table_name("ope");
  padded.resize(144, ' ');
  EXPECT_EQ(open(table_, kOperatorsTable, padded), 0);
}

TEST_F(StoreFiles, ANewFileHasMode0660WhateverTheUmask) {
  WARDEN_SQLITE_ONLY("the server keeps no file of ours");
  for (mode_t mask : {mode_t{077}, mode_t{0}, mode_t{022}}) {
    SCOPED_TRACE(mask);
    std::string file = "Mask" + std::to_string(mask);
    mode_t previous = ::umask(mask);
    int32_t code = create(kOperatorsTable, folder_.table_name("ope", file));
    ::umask(previous);
    ASSERT_EQ(code, 0);
    struct stat st {};
    ASSERT_EQ(::stat(folder_.db_path(file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0660u);
  }
}

TEST_F(StoreFiles, TablesAreCreatedInsideAnExistingFile) {
  create_operators();
  ASSERT_EQ(create(kAccessTable, folder_.table_name("access")), 0);
  Table* access = nullptr;
  EXPECT_EQ(open(access, kAccessTable, folder_.table_name("access")), 0);
  EXPECT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope")), 0);
  close(access);
  if (!test::on_postgresql()) {
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_.path()), {}), 1);
  }
}

TEST_F(StoreFiles, CreatingATableThatExistsFailsAndKeepsItsRecords) {
  create_operators();
  ASSERT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope")), 0);
  OperatorRecord ann = operator_record("ann", "Ann", "Smith");
  ASSERT_EQ(add(table_, &ann), 0);
  close(table_);

  EXPECT_EQ(create(kOperatorsTable, folder_.table_name("ope")), kFileSystemError);
  EXPECT_NE(driver_text(), "");
  ASSERT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope")), 0);
  EXPECT_EQ(count(table_), 1);
}

TEST_F(StoreFiles, OpeningAnOpenHandleGives52AndLeavesItOpen) {
  create_operators();
  ASSERT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope")), 0);
  Table* before = table_;
  EXPECT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope")), kFileAlreadyOpen);
  EXPECT_EQ(table_, before);
  EXPECT_EQ(count(table_), 0);
}

TEST_F(StoreFiles, CallsOnAClosedHandleGive37) {
  OperatorRecord r = operator_record("x", "X", "Y");
  EXPECT_EQ(get(nullptr, kOpeKey, &r), kFileNotOpen);
  EXPECT_EQ(next(nullptr, &r), kFileNotOpen);
  EXPECT_EQ(add(nullptr, &r), kFileNotOpen);
  EXPECT_EQ(count(nullptr), -1);
  EXPECT_EQ(error_code(), kFileNotOpen);
}

// Layouts the file may hold that differ from the declaration: 47.
struct LayoutCase {
  const char* what;
  const char* sql;         // applied to the file created with the Operators layout
  const char* server_sql;  // the same change on the server
};

TEST_F(StoreFiles, StoredColumnsThatDifferGive47) {
  const LayoutCase cases[] = {
      {"column missing", "DROP INDEX ope_key_records; ALTER TABLE ope DROP COLUMN number",
       "ALTER TABLE ope DROP COLUMN number"},
      {"column added", "ALTER TABLE ope ADD COLUMN extra INTEGER", "ALTER TABLE ope ADD COLUMN extra integer"},
      {"column renamed", "ALTER TABLE ope RENAME COLUMN firstname TO forename",
       "ALTER TABLE ope RENAME COLUMN firstname TO forename"},
      {"type differs",
       "DROP TABLE ope; CREATE TABLE ope (recno INTEGER PRIMARY KEY AUTOINCREMENT, "
       "login BLOB(8), firstname BLOB(20), surname BLOB(20), password BLOB(256), number TEXT)",
       "ALTER TABLE ope ALTER COLUMN number TYPE text"},
      {"text width differs",
       "DROP TABLE ope; CREATE TABLE ope (recno INTEGER PRIMARY KEY AUTOINCREMENT, "
       "login BLOB(8), firstname BLOB(20), surname BLOB(20), password BLOB(12), number INTEGER)",
       "ALTER TABLE ope DROP CONSTRAINT password_width, "
       "ADD CONSTRAINT password_width CHECK (octet_length(password) = 12)"},
      {"text width unchecked", "DROP TABLE ope; CREATE TABLE ope (recno INTEGER PRIMARY KEY AUTOINCREMENT, "
       "login BLOB(8), firstname BLOB, surname BLOB(20), password BLOB(256), number INTEGER)",
       "ALTER TABLE ope DROP CONSTRAINT firstname_width"},
      {"numbers may be reused",
       "DROP TABLE ope; CREATE TABLE ope (recno INTEGER PRIMARY KEY, "
       "login BLOB(8), firstname BLOB(20), surname BLOB(20), password BLOB(256), number INTEGER)",
       "ALTER TABLE ope ALTER COLUMN recno DROP IDENTITY"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = std::string("L") + std::to_string(&c - cases);
    ASSERT_EQ(create(kOperatorsTable, folder_.table_name("ope", file)), 0);
    ASSERT_TRUE(tamper_data(folder_, file, c.sql, c.server_sql));
    EXPECT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope", file)),
              kInvalidRecordDeclaration);
    EXPECT_EQ(table_, nullptr);
    EXPECT_EQ(rebuild_keys(kOperatorsTable, folder_.table_name("ope", file)),
              kInvalidRecordDeclaration);
  }
}

// Key indexes that are missing or differ: 46, then rebuilt.
TEST_F(StoreFiles, KeyIndexesThatAreMissingOrDifferGive46AndAreRebuilt) {
  const LayoutCase cases[] = {
      {"index dropped", "DROP INDEX ope_loginkey", "DROP INDEX ope_loginkey"},
      {"unique key stored as duplicate key", "DROP INDEX ope_key; CREATE INDEX ope_key ON ope(surname, firstname)",
       "DROP INDEX ope_key; CREATE INDEX ope_key ON ope(surname, firstname)"},
      {"components in another order", "DROP INDEX ope_key; CREATE UNIQUE INDEX ope_key ON ope(firstname, surname)",
       "DROP INDEX ope_key; CREATE UNIQUE INDEX ope_key ON ope(firstname, surname)"},
      {"component missing", "DROP INDEX ope_key; CREATE UNIQUE INDEX ope_key ON ope(surname)",
       "DROP INDEX ope_key; CREATE UNIQUE INDEX ope_key ON ope(surname)"},
      {"descending", "DROP INDEX ope_loginkey; CREATE UNIQUE INDEX ope_loginkey ON ope(login DESC)",
       "DROP INDEX ope_loginkey; CREATE UNIQUE INDEX ope_loginkey ON ope(login DESC)"},
      {"partial", "DROP INDEX ope_loginkey; CREATE UNIQUE INDEX ope_loginkey ON ope(login) WHERE number > 0",
       "DROP INDEX ope_loginkey; CREATE UNIQUE INDEX ope_loginkey ON ope(login) WHERE number > 0"},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = std::string("K") + std::to_string(&c - cases);
    std::string name = folder_.table_name("ope", file);
    ASSERT_EQ(create(kOperatorsTable, name), 0);
    ASSERT_EQ(open(table_, kOperatorsTable, name), 0);
    OperatorRecord ann = operator_record("ann", "Ann", "Smith");
    OperatorRecord bob = operator_record("bob", "Bob", "Jones");
    ASSERT_EQ(add(table_, &ann), 0);
    ASSERT_EQ(add(table_, &bob), 0);
    close(table_);
    ASSERT_TRUE(tamper_data(folder_, file, c.sql, c.server_sql));

    EXPECT_EQ(open(table_, kOperatorsTable, name), kKeysMustBeRebuilt);
    EXPECT_EQ(table_, nullptr);
    ASSERT_EQ(rebuild_keys(kOperatorsTable, name), 0);
    ASSERT_EQ(open(table_, kOperatorsTable, name), 0);
    EXPECT_EQ(count(table_), 2);
    // The rebuilt keys are unique again and find their records.
    OperatorRecord twin = operator_record("ann", "Other", "Person");
    EXPECT_EQ(add(table_, &twin), kDuplicateKey);
    twin = operator_record("zed", "Ann", "Smith");
    EXPECT_EQ(add(table_, &twin), kDuplicateKey);
    OperatorRecord probe = operator_record("bob", "", "");
    EXPECT_EQ(get(table_, kOpeLoginKey, &probe), 0);
    EXPECT_EQ(text_of(probe.surname), text_of(bob.surname));
    close(table_);
  }
}

// The copy of the records a key keeps (the Operators' name key) is made
// with the table; a file without it, or with another index by its name,
// opens and answers the same scans, the store tells it is missing, and
// rebuilding the keys makes it again; writes keep it whole.
TEST_F(StoreFiles, AKeysCopyOfItsRecordsIsMadeByCreateAndRebuildAndNotNeededToOpen) {
  WARDEN_SQLITE_ONLY("the server's key indexes serve each order without a copy of the records");
  const LayoutCase cases[] = {
      {"as created", "", nullptr},
      {"copy dropped", "DROP INDEX ope_key_records", nullptr},
      {"copy of other columns", "DROP INDEX ope_key_records; CREATE INDEX ope_key_records ON ope(surname, login)",
       nullptr},
      {"copy made unique",
       "DROP INDEX ope_key_records; CREATE UNIQUE INDEX ope_key_records ON ope(surname, firstname, recno, login, "
       "password, number)",
       nullptr},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = std::string("R") + std::to_string(&c - cases);
    std::string name = folder_.table_name("ope", file);
    ASSERT_EQ(create(kOperatorsTable, name), 0);
    ASSERT_EQ(open(table_, kOperatorsTable, name), 0);
    for (const char* surname : {"Moss", "Abel", "Zorn", "Kent"}) {
      OperatorRecord r = operator_record(surname, "Pat", surname);
      ASSERT_EQ(add(table_, &r), 0);
    }
    close(table_);
    const bool intact = *c.sql == 0;
    if (!intact) {
      ASSERT_EQ(tamper(folder_.db_path(file), c.sql), SQLITE_OK);
    }

    ASSERT_EQ(open(table_, kOperatorsTable, name), 0) << "works without the copy";
    std::vector<int> without{-1};
    ASSERT_EQ(keys_without_records(table_, without), 0);
    EXPECT_EQ(without, intact ? std::vector<int>{} : std::vector<int>{kOpeKey});
    auto surnames = [&] {
      std::string seen;
      OperatorRecord r;
      EXPECT_EQ(set_start(table_, kOpeKey), 0);
      while (next(table_, &r) == 0) {
        std::string surname = text_of(r.surname);
        seen += surname.erase(surname.find_last_not_of(' ') + 1) + " ";
      }
      return seen;
    };
    EXPECT_EQ(surnames(), "Abel Kent Moss Zorn ");
    close(table_);

    ASSERT_EQ(rebuild_keys(kOperatorsTable, name), 0);
    ASSERT_EQ(open(table_, kOperatorsTable, name), 0);
    ASSERT_EQ(keys_without_records(table_, without), 0);
    EXPECT_TRUE(without.empty());
    OperatorRecord r = operator_record("Bell", "Pat", "Bell");
    ASSERT_EQ(add(table_, &r), 0);
    OperatorRecord moss = operator_record("", "Pat", "Moss");
    ASSERT_EQ(get(table_, kOpeKey, &moss), 0);
    set_text(moss.surname, "Ames");
    ASSERT_EQ(put(table_, &moss), 0);
    EXPECT_EQ(surnames(), "Abel Ames Bell Kent Zorn ");
    std::vector<std::string> problems{"?"};
    ASSERT_EQ(check_file(name, problems), 0);
    EXPECT_TRUE(problems.empty()) << problems.front();
    close(table_);
  }
}

// A copy dropped by hand while a station has the table open: its lookups
// go on through the key alone.
TEST_F(StoreFiles, ACopyDroppedWhileTheTableIsOpenLeavesLookupsWorking) {
  WARDEN_SQLITE_ONLY("the server's key indexes serve each order without a copy of the records");
  const std::string name = folder_.table_name("access");
  ASSERT_EQ(create(kAccessTable, name), 0);
  ASSERT_EQ(open(table_, kAccessTable, name), 0);
  AccessRecord a = access_record(1, 2, 0, 7);
  ASSERT_EQ(add(table_, &a), 0);
  AccessRecord probe = access_record(1, 2, 0, 0);
  ASSERT_EQ(get(table_, kAccKey, &probe), 0);
  ASSERT_EQ(tamper(folder_.db_path(), "DROP INDEX acc_key_records"), SQLITE_OK);
  probe = access_record(1, 2, 0, 0);
  EXPECT_EQ(get(table_, kAccKey, &probe), 0);
  EXPECT_EQ(probe.access, 7);
  probe = access_record(1, 3, 0, 0);
  EXPECT_EQ(get(table_, kAccKey, &probe), kRecordNotFound);
}

TEST_F(StoreFiles, RebuildingAUniqueKeyOverDuplicatesFailsAndChangesNothing) {
  const std::string name = folder_.table_name("ope");
  create_operators();
  ASSERT_EQ(open(table_, kOperatorsTable, name), 0);
  OperatorRecord ann = operator_record("ann", "Ann", "Smith");
  ASSERT_EQ(add(table_, &ann), 0);
  close(table_);
  // Another program dropped the key and stored a second "ann".
  ASSERT_TRUE(tamper_data(folder_, "Ward", "DROP INDEX ope_loginkey", "DROP INDEX ope_loginkey"));
  ASSERT_EQ(open(table_, kOperatorsTable, name), kKeysMustBeRebuilt);
  ASSERT_TRUE(tamper_data(folder_, "Ward",
                          "INSERT INTO ope (login, firstname, surname, password, number) "
                          "SELECT login, CAST('Bob' AS BLOB), CAST('Jones' AS BLOB), password, 0 FROM ope",
                          "INSERT INTO ope (login, firstname, surname, password, number) "
                          "SELECT login, convert_to(rpad('Bob', 20), 'UTF8'), "
                          "convert_to(rpad('Jones', 20), 'UTF8'), password, 0 FROM ope"));
  const std::string bytes = test::on_postgresql() ? std::string() : file_bytes(folder_.db_path());

  EXPECT_EQ(rebuild_keys(kOperatorsTable, name), kDuplicateKey);
  if (!test::on_postgresql()) {
    EXPECT_EQ(file_bytes(folder_.db_path()), bytes);
  }
  EXPECT_EQ(open(table_, kOperatorsTable, name), kKeysMustBeRebuilt);
}

// Files that are not sound databases: 90 with SQLite's code, never rewritten.
struct DamageCase {
  const char* what;
  std::function<void(const std::string& path)> damage;
  int driver_primary_code;  // SQLite's primary code
};

TEST_F(StoreFiles, AFileThatIsNotASoundDatabaseGives90AndIsLeftUntouched) {
  WARDEN_SQLITE_ONLY("the server keeps its own files");
  const DamageCase cases[] = {
      {"garbage bytes",
       [](const std::string& path) {
         std::string garbage(8192, '\0');
         for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>(i * 7 + 3);
         write_bytes(path, garbage);
       },
       SQLITE_NOTADB},
      {"truncated",
       [](const std::string& path) {
         std::string bytes = file_bytes(path);
         write_bytes(path, bytes.substr(0, bytes.size() / 2));
       },
       SQLITE_CORRUPT},
      {"header overwritten",
       [](const std::string& path) {
         std::string bytes = file_bytes(path);
         bytes.replace(0, 16, "not a database!!");
         write_bytes(path, bytes);
       },
       SQLITE_NOTADB},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string file = std::string("D") + std::to_string(&c - cases);
    std::string path = folder_.db_path(file);
    std::string name = folder_.table_name("ope", file);
    // A real file with enough records to span many pages, then damaged.
    ASSERT_EQ(create(kOperatorsTable, name), 0);
    ASSERT_EQ(open(table_, kOperatorsTable, name), 0);
    {
      Batch batch(table_);
      for (int i = 0; i < 300; ++i) {
        OperatorRecord r = operator_record("l" + std::to_string(i), "F", "S" + std::to_string(i));
        ASSERT_EQ(add(table_, &r), 0);
      }
    }
    close(table_);
    c.damage(path);
    const std::string bytes = file_bytes(path);

    EXPECT_EQ(open(table_, kOperatorsTable, name), kFileSystemError);
    EXPECT_EQ(driver_code() & 0xff, c.driver_primary_code);
    EXPECT_NE(driver_text(), "");
    EXPECT_EQ(table_, nullptr);
    EXPECT_EQ(create(kOperatorsTable, name), kFileSystemError);
    EXPECT_EQ(create(kAccessTable, folder_.table_name("access", file)), kFileSystemError);
    EXPECT_EQ(rebuild_keys(kOperatorsTable, name), kFileSystemError);
    EXPECT_EQ(file_bytes(path), bytes);
    EXPECT_FALSE(std::filesystem::exists(path + "-journal"));
  }
}

TEST_F(StoreFiles, AFileWithoutWritePermissionGives90) {
  WARDEN_SQLITE_ONLY("the server's rights are its roles'");
  if (::geteuid() == 0) GTEST_SKIP() << "root writes any file";
  create_operators();
  ASSERT_EQ(::chmod(folder_.db_path().c_str(), 0440), 0);
  EXPECT_EQ(open(table_, kOperatorsTable, folder_.table_name("ope")), kFileSystemError);
  EXPECT_NE(driver_code(), 0);
}

}  // namespace
}  // namespace warden::store::testing
