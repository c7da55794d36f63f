// The common test fixture; see fixture.h.
#include "support/fixture.h"

#include "support/drivers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "access/access.h"
#include "access/audit.h"
#include "platform/platform.h"
#include "session/sessions.h"
#include "ui/default_font.h"
#include "store/record_store.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "store/tables.h"
#include "ui/open_table.h"

namespace warden::test {

TempFolder::TempFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "warden-test-XXXXXX").string();
  // mkdtemp() overwrites the six X characters in place, so `pattern` holds the real folder name
  // afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

TempFolder::~TempFolder() {
  // The overload with an error code does not throw, as a destructor must not; what cannot be
  // removed stays behind.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

void write_file(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
}

// A file that cannot be opened reads as "", the same as an empty one; file_exists() tells the two
// apart.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

bool file_exists(const std::string& path) { return std::filesystem::exists(path); }

void reset_library_state() {
  reset_security_tables();
  reset_sessions();
  forget_area_numbers();
  audit = AuditSwitches{};
  ui::reset_default_font();
  ui::set_open_rules(ui::OpenRules::Library);
  // On the server this points the store at the current test's own database, which the listener in
  // drivers.cpp makes before SetUp() runs.
  store::configure(test_store_options());
}

void WardenTest::SetUp() {
  work = temp.path() + "/work";
  data = temp.path() + "/data";
  // Only the working folder is made here. The data folder is just named in the ini, and
  // create_security_file() makes it when a test wants it.
  std::filesystem::create_directories(work);
  platform::overrides() = platform::Overrides{};
  platform::overrides().current_folder = work;
  platform::overrides().system_config_folder = temp.path() + "/etc";
  platform::overrides().system_data_folder = temp.path() + "/sysdata";
  ui.set_driver(&user);
  ui::install_backend(&ui);
  // The overrides and this file must be in place before reload_settings() below.
  write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\n" + driver_ini_lines());
  reset_library_state();
  reload_settings();
}

// The reset runs while the backend and the overrides are still installed. The temporary folder
// outlives all of this, as it goes only with the fixture object.
void WardenTest::TearDown() {
  reset_library_state();
  ui::install_backend(nullptr);
  platform::overrides() = platform::Overrides{};
  EXPECT_TRUE(user.done()) << "some scripted steps or answers were not used";
}

int32_t WardenTest::first_login_state(const char* name) {
  set_file_names();
  const int32_t number = register_application(name);
  // A failed open marks the test as failed but still returns the number, so the caller goes on.
  EXPECT_EQ(open_or_create(access_table), 0) << store::error_text();
  return number;
}

// The first failing create ends this function and leaves the later tables unmade. The calling test
// goes on unless it checks for a fatal failure itself.
void WardenTest::create_security_file(bool operators, bool access, bool names, bool log) {
  std::filesystem::create_directories(data);
  const std::string base = data + "/Ward\\!";
  // Pairs each switch with its table; the tables are created in this order.
  const std::pair<bool, const store::TableDef*> wanted[] = {
      {operators, &kOperatorsTable}, {access, &kAccessTable}, {names, &kNamesTable}, {log, &kLogTable}};
  for (const auto& [make, def] : wanted) {
    if (!make) continue;
    ASSERT_EQ(store::create(*def, base + def->name), 0) << store::error_text();
  }
}

void WardenTest::remove_security_data() {
  if (!on_postgresql()) {
    std::filesystem::remove(ward_db());
    return;
  }
  // CASCADE drops the tables along with the schema, since the server refuses to drop one that
  // still holds objects. A missing schema is no error here, nor is a missing file above.
  EXPECT_EQ(server_sql("DROP SCHEMA IF EXISTS ward CASCADE"), "");
}

bool WardenTest::security_data_exists() const {
  if (!on_postgresql()) return file_exists(ward_db());
  // The server answers only with an error text: a missing schema raises one.
  return server_sql("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_namespace WHERE nspname = 'ward') THEN "
                    "RAISE EXCEPTION 'no schema'; END IF; END $$")
      .empty();
}

}  // namespace warden::test
