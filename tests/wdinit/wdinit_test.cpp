// WdInit run as the administrator runs it, as a real process on a data
// folder, here where there is no display (it then writes to the terminal).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "store/record_store.h"
#include "store/tables.h"
#include "support/fixture.h"
#include "support/process.h"

namespace warden {
namespace {

class WdInit : public test::WardenTest {
 protected:
  test::ProcessResult run() {
    return test::run_program(WARDEN_UTILITY_PATH, work,
                             {{"WARDEN_SYSCONFDIR", temp.path() + "/etc"},
                              {"WARDEN_SYSDATADIR", temp.path() + "/sysdata"}});
  }
  // The store's answer to opening each table, and its record count.
  std::pair<int32_t, int32_t> table_state(const store::TableDef& def) {
    store::Table* table = nullptr;
    int32_t code = store::open(table, def, data + "/Ward\\!" + def.name);
    int32_t records = code == 0 ? store::count(table) : -1;
    store::close(table);
    return {code, records};
  }
};

const store::TableDef* const kAll[] = {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable};

TEST_F(WdInit, CreatesTheFourEmptyTablesInAnEmptyFolder) {
  std::filesystem::create_directories(data);
  auto result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Security Access Files Created\n");
  EXPECT_EQ(result.err, "");
  for (const store::TableDef* def : kAll)
    EXPECT_EQ(table_state(*def), std::make_pair(0, 0)) << def->name;
  struct stat info {};
  ASSERT_EQ(stat(ward_db().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0660u) << "the file holds password verifiers";
}

TEST_F(WdInit, LeavesACompleteFileAsItIs) {
  create_security_file();
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kNamesTable, data + "/Ward\\!sna"), 0);
  NameRecord record;
  store::clear(kNamesTable, &record);
  record.appnumber = 1;
  ASSERT_EQ(store::add(table, &record), 0);
  store::close(table);
  const std::string before = test::read_file(ward_db());

  auto result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "Security Access Files Created\n");
  EXPECT_EQ(test::read_file(ward_db()), before);
}

TEST_F(WdInit, CompletesAFileThatLacksSomeTables) {
  create_security_file(/*operators=*/true, /*access=*/false, /*names=*/true, /*log=*/false);
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
  OperatorRecord record;
  store::clear(kOperatorsTable, &record);
  record.number = 1;
  ASSERT_EQ(store::add(table, &record), 0);
  store::close(table);

  auto result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(table_state(kOperatorsTable), std::make_pair(0, 1)) << "existing records stay";
  EXPECT_EQ(table_state(kAccessTable), std::make_pair(0, 0));
  EXPECT_EQ(table_state(kLogTable), std::make_pair(0, 0));
}

TEST_F(WdInit, AMissingFolderIsAFileCreationError) {
  auto result = run();  // the data folder was never made
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("File Creation Error: Error: ("), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(") creating " + data + "/Ward\\!access."), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\nFile Creation Error!\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(data));
}

TEST_F(WdInit, ADamagedFileIsReportedAndLeftAlone) {
  std::filesystem::create_directories(data);
  const std::string garbage(5000, '\x7f');
  test::write_file(ward_db(), garbage);
  auto result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("File Access Error: File (" + data + "/Ward\\!access) could not be opened."),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\nDisk Error\n"), std::string::npos) << result.err;
  EXPECT_EQ(test::read_file(ward_db()), garbage);
}

TEST_F(WdInit, FindsTheFolderThroughTheSystemSettingsWithoutALocalIni) {
  std::filesystem::remove(work + "/Warden.Ini");
  std::filesystem::create_directories(temp.path() + "/etc");
  std::filesystem::create_directories(temp.path() + "/shared");
  test::write_file(temp.path() + "/etc/Warden.Ini", "[WARDEN]\nPath=" + temp.path() + "/shared\n");
  auto result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(test::file_exists(temp.path() + "/shared/Ward.db"));
}

}  // namespace
}  // namespace warden
