// WdInit run as the administrator runs it, as a real process on a data
// folder, here where there is no display or only one that cannot be opened
// (a stale DISPLAY over ssh or sudo): it then writes to the terminal.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "support/drivers.h"
#include "store/record_store.h"
#include "store/tables.h"
#include "support/fixture.h"
#include "support/process.h"
#include "support/tamper.h"

namespace warden {
namespace {

class WdInit : public test::WardenTest {
 protected:
  // `display` adds to the environment, which otherwise has no display.
  test::ProcessResult run(const std::map<std::string, std::string>& display = {}) {
    std::map<std::string, std::string> env = {{"WARDEN_SYSCONFDIR", temp.path() + "/etc"},
                                              {"WARDEN_SYSDATADIR", temp.path() + "/sysdata"}};
    env.insert(display.begin(), display.end());
    return test::run_program(WARDEN_UTILITY_PATH, work, env);
  }
  // The store's answer to opening each table, and its record count.
  std::pair<int32_t, int32_t> table_state(const store::TableDef& def) {
    store::Table* table = nullptr;
    int32_t code = store::open(table, def, data + "/Ward\\!" + def.name);
    int32_t records = code == 0 ? store::count(table) : -1;
    store::close(table);
    return {code, records};
  }
  // Stores one record in a table that exists: blank but for what `fill` sets.
  template <typename Record, typename Fill>
  void store_one(const store::TableDef& def, Fill fill) {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, def, data + "/Ward\\!" + def.name), 0);
    Record record;
    store::clear(def, &record);
    fill(record);
    ASSERT_EQ(store::add(table, &record), 0);
    store::close(table);
  }
};

const store::TableDef* const kAll[] = {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable};

// Where WdInit says the tables are: the data file, or the schema on the server.
std::string data_location(const std::string& ward_db) {
  if (!test::on_postgresql()) return ward_db;
  return "schema ward on the server \"" + test::test_connection() + "\"";
}

TEST_F(WdInit, CreatesTheFourEmptyTablesInAnEmptyFolder) {
  std::filesystem::create_directories(data);
  auto result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  // The system's message, then the file used on a line of its own.
  EXPECT_EQ(result.out, "Security Access Files Created\n" + data_location(ward_db()) + "\n");
  EXPECT_EQ(result.err, "");
  for (const store::TableDef* def : kAll) {
    EXPECT_EQ(table_state(*def), std::make_pair(0, 0)) << def->name;
    // Keys that keep a copy of their records have it from the start.
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, *def, data + "/Ward\\!" + def->name), 0);
    std::vector<int> without{-1};
    EXPECT_EQ(store::keys_without_records(table, without), 0);
    EXPECT_TRUE(without.empty()) << def->name;
    store::close(table);
  }
  if (test::on_postgresql()) return;  // no file of ours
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
  EXPECT_EQ(result.out, "Security Access Files Created\n" + data_location(ward_db()) + "\n");
  if (!test::on_postgresql()) {
    EXPECT_EQ(test::read_file(ward_db()), before);
  }
  // The record is still there, and nothing was added.
  ASSERT_EQ(store::open(table, kNamesTable, data + "/Ward\\!sna"), 0);
  EXPECT_EQ(store::count(table), 1);
  store::close(table);
}

// Arguments are read honestly: help and version create nothing, an
// unknown argument is a usage error, --folder names the data folder.
TEST_F(WdInit, TakesItsArgumentsAndCreatesNothingForHelpOrAMistake) {
  struct Case {
    std::vector<std::string> arguments;
    int status;
    const char* says;  // on standard output (status 0) or standard error
  } cases[] = {
      {{"--help"}, 0, "Usage: wdinit"},
      {{"--version"}, 0, "(Warden) 1.7"},
      {{"--create"}, 2, "unknown argument: --create"},
      {{"--folder"}, 2, "--folder needs a folder"},
      {{"--folder", data, "extra"}, 2, "unknown argument: extra"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments[0]);
    const auto result = test::run_program(WARDEN_UTILITY_PATH, c.arguments, work, std::nullopt);
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_NE((c.status == 0 ? result.out : result.err).find(c.says), std::string::npos)
        << result.out << result.err;
    EXPECT_FALSE(security_data_exists()) << "nothing is created";
  }
  const std::string elsewhere = temp.path() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  const auto made = test::run_program(WARDEN_UTILITY_PATH, {"--folder", elsewhere}, work, std::nullopt);
  EXPECT_EQ(made.status, 0) << made.err;
  EXPECT_EQ(made.out, "Security Access Files Created\n" + data_location(elsewhere + "/Ward.db") + "\n");
  // On the server the tables are a schema named after the file, whatever
  // the folder: no file is made in either folder.
  EXPECT_EQ(std::filesystem::exists(elsewhere + "/Ward.db"), !test::on_postgresql());
  EXPECT_EQ(security_data_exists(), test::on_postgresql());
  EXPECT_FALSE(std::filesystem::exists(ward_db())) << "Warden.Ini's folder is not used";
  for (const store::TableDef* def : kAll) {
    store::Table* table = nullptr;
    EXPECT_EQ(store::open(table, *def, elsewhere + "/Ward\\!" + def->name), 0) << def->name;
    store::close(table);
  }
}

// A file the stations keep in WAL mode stays so: WdInit only completes a file.
TEST_F(WdInit, LeavesTheJournalModeOfAnExistingFile) {
  WARDEN_SQLITE_ONLY("the server keeps its own journal; a data file's journal mode does not exist there");
  create_security_file(/*operators=*/true, /*access=*/true, /*names=*/false, /*log=*/true);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ward_db().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  auto result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  ASSERT_EQ(sqlite3_open(ward_db().c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, "SELECT count(*) FROM sna", nullptr, nullptr, nullptr), SQLITE_OK)
      << "the missing table was made";
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0)), "wal");
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

TEST_F(WdInit, CompletesAFileThatLacksSomeTables) {
  create_security_file(/*operators=*/true, /*access=*/false, /*names=*/true, /*log=*/false);
  store_one<OperatorRecord>(kOperatorsTable, [](OperatorRecord& r) { r.number = 1; });

  auto result = run();
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(table_state(kOperatorsTable), std::make_pair(0, 1)) << "existing records stay";
  EXPECT_EQ(table_state(kAccessTable), std::make_pair(0, 0));
  EXPECT_EQ(table_state(kLogTable), std::make_pair(0, 0));
}

TEST_F(WdInit, AMissingFolderIsAFileCreationError) {
  WARDEN_SQLITE_ONLY("on the server the data folder holds no file: its tables are a schema in the database");
  auto result = run();  // the data folder was never made
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("File Creation Error: Error: ("), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(") creating " + data + "/Ward\\!access."), std::string::npos) << result.err;
  EXPECT_NE(result.err.find("\nFile Creation Error!\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_FALSE(std::filesystem::exists(data));
}

// Security data the store cannot read is an access error: WdInit ends
// there, and neither completes nor replaces what it found.
TEST_F(WdInit, ADamagedFileIsReportedAndLeftAlone) {
  std::string before, driver_text;
  if (test::on_postgresql()) {
    // A schema holding a record, whose tables this role may no longer use.
    create_security_file(/*operators=*/false, /*access=*/true, /*names=*/true, /*log=*/false);
    store_one<NameRecord>(kNamesTable, [](NameRecord& r) { r.appnumber = 1; });
    before = test::stored_state(ward_db());
    ASSERT_EQ(test::server_sql("REVOKE USAGE ON SCHEMA ward FROM CURRENT_USER"), "");
    driver_text = test::permission_denied_text("schema ward");
  } else {
    std::filesystem::create_directories(data);
    before = std::string(5000, '\x7f');
    test::write_file(ward_db(), before);
    driver_text = "file is not a database (26)";
  }
  auto result = run();
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("File Access Error: File (" + data + "/Ward\\!access) could not be opened.  Error: " +
                            driver_text + "."),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("\nDisk Error\n"), std::string::npos) << result.err;
  EXPECT_EQ(result.out, "");
  if (test::on_postgresql()) {
    ASSERT_EQ(test::server_sql("GRANT USAGE ON SCHEMA ward TO CURRENT_USER"), "");
  }
  EXPECT_EQ(test::stored_state(ward_db()), before);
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

// A display named but not reachable: Qt would abort opening it, so WdInit
// must find that out first and use the terminal.
struct UnreachableDisplay {
  const char* name;
  const char* display;          // DISPLAY, or nullptr for none
  const char* wayland_display;  // WAYLAND_DISPLAY, or nullptr for none
};

void PrintTo(const UnreachableDisplay& c, std::ostream* os) { *os << c.name; }

class WdInitUnreachableDisplay : public WdInit, public ::testing::WithParamInterface<UnreachableDisplay> {};

// Something listening at X display 97, in the file system or the abstract
// socket name space, would make the case meaningless.
bool x_display_97_listens() {
  if (std::filesystem::exists("/tmp/.X11-unix/X97")) return true;
  std::ifstream sockets("/proc/net/unix");
  for (std::string line; std::getline(sockets, line);)
    if (line.ends_with("@/tmp/.X11-unix/X97")) return true;
  return false;
}

TEST_P(WdInitUnreachableDisplay, WritesToTheTerminalAndCreatesTheTables) {
  const UnreachableDisplay& c = GetParam();
  if (c.display && x_display_97_listens()) GTEST_SKIP() << "an X server listens at :97 here";
  std::filesystem::create_directories(data);
  // An empty runtime folder: no Wayland compositor can answer there.
  const std::string runtime = temp.path() + "/runtime";
  std::filesystem::create_directories(runtime);
  std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
  std::map<std::string, std::string> display = {{"XDG_RUNTIME_DIR", runtime}};
  if (c.display) display["DISPLAY"] = c.display;
  if (c.wayland_display) display["WAYLAND_DISPLAY"] = c.wayland_display;

  auto result = run(display);
  EXPECT_NE(result.signal, SIGABRT) << "Qt aborted on the display: " << result.err;
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.rfind("Security Access Files Created\n", 0), 0u)
      << "the message belongs on the terminal: " << result.out;
  EXPECT_EQ(result.err, "");
  for (const store::TableDef* def : kAll)
    EXPECT_EQ(table_state(*def), std::make_pair(0, 0)) << def->name;
}

INSTANTIATE_TEST_SUITE_P(
    Displays, WdInitUnreachableDisplay,
    ::testing::Values(UnreachableDisplay{"StaleX11", ":97", nullptr},
                      UnreachableDisplay{"UnreachableWayland", nullptr, "warden-none-97"},
                      UnreachableDisplay{"Both", ":97", "warden-none-97"}),
    [](const ::testing::TestParamInfo<UnreachableDisplay>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace warden
