// Finding the data folder through Warden.Ini and building the table names.
#include <gtest/gtest.h>

#include <filesystem>

#include "store/record_store.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "support/drivers.h"
#include "support/fixture.h"

namespace warden {
namespace {

class FileNames : public test::WardenTest {
 protected:
  void local_ini(const std::string& text) { test::write_file(work + "/Warden.Ini", text); }
  void system_ini(const std::string& text) {
    std::filesystem::create_directories(temp.path() + "/etc");
    test::write_file(temp.path() + "/etc/Warden.Ini", text);
  }
};

TEST_F(FileNames, PathValuesGiveTheseTableNames) {
  struct Case {
    std::string path_line;
    std::string operators;
  } cases[] = {
      {"path=/", "/Ward\\!ope"},
      {"path=/srv/warden", "/srv/warden/Ward\\!ope"},
      {"path=/srv/warden/", "/srv/warden//Ward\\!ope"},  // used as given
      {"path =   /srv/warden   ", "/srv/warden/Ward\\!ope"},
      {"PATH=/x", "/x/Ward\\!ope"},
      // Indented keys are keys, as a Windows INI reader reads them.
      {"owner=accounts\n  path=/srv/indented", "/srv/indented/Ward\\!ope"},
      {"owner=accounts\n\tpath = /srv/tab", "/srv/tab/Ward\\!ope"},
      {"path=\"/srv/warden data\"", "/srv/warden data/Ward\\!ope"},
      {"path=data", work + "/data/Ward\\!ope"},
  };
  for (const Case& c : cases) {
    reset_security_tables();
    local_ini("[Warden]\n" + c.path_line + "\n");
    set_file_names();
    EXPECT_EQ(operators_table.full_name, c.operators) << c.path_line;
  }
  EXPECT_EQ(access_table.full_name, work + "/data/Ward\\!access");
  EXPECT_EQ(names_table.full_name, work + "/data/Ward\\!sna");
  EXPECT_EQ(log_table.full_name, work + "/data/Ward\\!log");
  EXPECT_EQ(data_folder_text, work + "/data/Ward\\!");
}

TEST_F(FileNames, FallBackToTheSystemIniThenTheSystemDataFolder) {
  std::filesystem::remove(work + "/Warden.Ini");
  set_file_names();
  EXPECT_EQ(operators_table.full_name, temp.path() + "/sysdata/Ward\\!ope");

  reset_security_tables();
  system_ini("[Warden]\npath=/from/system\n");
  set_file_names();
  EXPECT_EQ(operators_table.full_name, "/from/system/Ward\\!ope");

  // A local INI without the key, or with a blank value, falls through too.
  for (std::string local : {"[Warden]\nother=1\n", "[Warden]\npath=   \n", "[Other]\npath=/no\n"}) {
    reset_security_tables();
    local_ini(local);
    set_file_names();
    EXPECT_EQ(operators_table.full_name, "/from/system/Ward\\!ope") << local;
  }
}

TEST_F(FileNames, AreBuiltOncePerLoad) {
  local_ini("[Warden]\npath=/first\n");
  set_file_names();
  local_ini("[Warden]\npath=/second\n");
  set_file_names();
  EXPECT_EQ(operators_table.full_name, "/first/Ward\\!ope");
}

// The folder is where a station found its settings, not where the data
// lives: a "\!" in it (the mark between the file and its table) changes
// neither the schema on the server nor the data file's place in the folder.
TEST_F(FileNames, AMarkInTheFolderChangesNeitherTheSchemaNorTheFile) {
  for (const std::string folder : {"/srv/warden", "/srv/a\\!b", "/srv/x\\!", "/srv/\\!\\!/deep", "/\\!", ""}) {
    SCOPED_TRACE(folder);
    EXPECT_EQ(store::server_schema(folder + "/Ward\\!ope"), "ward");
    EXPECT_EQ(store::server_schema(folder + "/Ward\\!access   "), "ward");
  }
  // A table made through Warden.Ini in such a folder is the data's own.
  const std::string odd = temp.path() + "/a\\!b";
  std::filesystem::create_directories(odd);
  reset_security_tables();
  local_ini("[Warden]\npath=" + odd + "\n" + test::driver_ini_lines());
  reload_settings();
  set_file_names();
  ASSERT_EQ(store::create(kAccessTable, access_table.full_name), 0) << store::driver_text();
  if (test::on_postgresql()) {
    EXPECT_EQ(data_file_path(), "schema ward on the server \"" + test::test_connection() + "\"");
    EXPECT_EQ(test::server_value("SELECT string_agg(table_schema || '.' || table_name, ',') FROM "
                                 "information_schema.tables WHERE table_schema NOT IN "
                                 "('pg_catalog', 'information_schema')"),
              "ward.access");
  } else {
    EXPECT_EQ(data_file_path(), odd + "/Ward.db");
    EXPECT_TRUE(test::file_exists(odd + "/Ward.db"));
    EXPECT_FALSE(test::file_exists(temp.path() + "/a.db"));
  }
}

TEST_F(FileNames, TheIniFileIsInTheWorkingDirectory) {
  EXPECT_EQ(local_ini_path(), work + "/Warden.Ini");
  platform::overrides().current_folder = "/";
  EXPECT_EQ(local_ini_path(), "//Warden.Ini");
}

}  // namespace
}  // namespace warden
