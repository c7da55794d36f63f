// The security tables' shared state and the folder search; see
// security_tables.h.
#include "store/security_tables.h"

#include <cctype>

#include "common/text.h"
#include "store/key_check.h"
#include "store/settings.h"
#include "platform/ini.h"
#include "platform/platform.h"

namespace warden {

// Holds the name, handle and use count of the four security tables. set_file_names settles the
// folder, derives the names and configures the record store, so it has to come before take_use or
// open_or_create, which both open by full_name. release takes one count back and closes at zero.
// operators_for_sessions keeps a further handle outside those counts, and reset_security_tables
// closes them all and forgets the names.
SecurityTable operators_table GUARDED_BY(library_mutex){&kOperatorsTable, {}};
SecurityTable access_table GUARDED_BY(library_mutex){&kAccessTable, {}};
SecurityTable names_table GUARDED_BY(library_mutex){&kNamesTable, {}};
SecurityTable log_table GUARDED_BY(library_mutex){&kLogTable, {}};

// Like the tables above, under the library lock.
std::string data_folder_text GUARDED_BY(library_mutex);
bool file_names_built GUARDED_BY(library_mutex) = false;

namespace {
std::string given_folder GUARDED_BY(library_mutex);  // a command's --folder, before any Warden.Ini
}  // namespace

void use_data_folder(std::string folder) {
  given_folder = std::move(folder);
  // The old names stay in place until the next set_file_names, which would return at once if this
  // were still true.
  file_names_built = false;
}

std::string find_data_folder() {
  if (!given_folder.empty()) return given_folder;
  std::string path = platform::read_ini(local_ini_path(), "Warden", "path");
  // A path of blanks counts as missing, so the search moves on to the next place.
  if (clip(path).empty()) path = platform::read_ini(system_ini_path(), "Warden", "path");
  if (clip(path).empty()) path = platform::system_data_folder();
  return std::string(clip(path));
}

std::string data_file_path() {
  if (settings().postgresql) return data_server_text(settings().connection);
  const std::string tail = "\\!";
  // Before the names are built the text is empty and the subtraction below would wrap. Otherwise
  // "/data/Ward\!" loses two characters and becomes "/data/Ward.db".
  if (data_folder_text.size() < tail.size()) return {};
  return data_folder_text.substr(0, data_folder_text.size() - tail.size()) + ".db";
}

store::Options store_options() {
  store::Options options;
  options.wal_journal = settings().wal_journal;
  if (settings().postgresql) {
    options.driver = store::DriverKind::PostgreSQL;
    options.connection = settings().connection;
  }
  return options;
}

std::string data_server_text(const std::string& connection) REQUIRES(library_mutex) {
  return "schema " + store::server_schema(operators_table.full_name) + " on the server \"" + connection + "\"";
}

void set_file_names() {
  if (file_names_built) return;
  std::string folder = find_data_folder();
  // A relative path names a folder below the working directory as it is
  // now: the host may change its directory later.
  if (!folder.empty() && folder.front() != '/') {
    // With "/srv" as working directory, "data" becomes "/srv/data" and the Operators name
    // "/srv/data/Ward\!ope"; when the directory cannot be told, the path stays relative.
    const std::string here = platform::current_folder();
    if (!here.empty()) folder = (here == "/" ? here : here + "/") + folder;
  }
  // The path is used as given: one that already ends in "/" gets a second,
  // which POSIX ignores; the root stays "/".
  if (!folder.empty() && folder != "/") folder += '/';
  data_folder_text = folder + "Ward\\!";
  operators_table.full_name = data_folder_text + "ope";
  access_table.full_name = data_folder_text + "access";
  names_table.full_name = data_folder_text + "sna";
  log_table.full_name = data_folder_text + "log";
  store::configure(store_options());
  file_names_built = true;
}

int32_t take_use(SecurityTable& table) {
  int32_t code = 0;
  if (!table.handle) code = store::open(table.handle, *table.def, table.full_name);
  // Counted even after a failed open, so a caller can pair each use with a release whatever the
  // code was.
  ++table.usage;
  return code;
}

int32_t open_or_create(SecurityTable& table) {
  int32_t code = 0;
  if (!table.handle) {
    code = store::open(table.handle, *table.def, table.full_name);
    // Only a missing table is created; another error goes back to the caller as it is, and so does
    // that of a failed create.
    if (code == store::kFileNotFound) {
      code = store::create(*table.def, table.full_name);
      if (code == 0) code = store::open(table.handle, *table.def, table.full_name);
    }
  }
  ++table.usage;
  return code;
}

void release(SecurityTable& table) {
  // A surplus release changes nothing, so the count cannot fall below zero.
  if (table.usage <= 0) return;
  if (--table.usage == 0) store::close(table.handle);
}

namespace {
SecurityTable* const all_tables[4] = {&operators_table, &access_table, &names_table, &log_table};
}  // namespace

namespace {
store::Table* session_operators GUARDED_BY(library_mutex) = nullptr;
}  // namespace

store::Table* operators_for_sessions() {
  if (!session_operators && file_names_built) store::open(session_operators, kOperatorsTable, operators_table.full_name);
  return session_operators;
}

void reset_security_tables() {
  store::close(session_operators);
  for (SecurityTable* t : all_tables) {
    store::close(t->handle);
    t->usage = 0;
    t->full_name.clear();
  }
  data_folder_text.clear();
  file_names_built = false;
  // A folder given by a command does not outlast the reset; the next search reads the INI files
  // again.
  given_folder.clear();
  forget_store_key_check();
}

}  // namespace warden
