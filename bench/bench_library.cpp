// The library set-up and raw connection of the benchmarks; see bench_library.h.
#include "bench_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "access/access.h"
#include "common/text.h"
#include "platform/platform.h"
#include "session/sessions.h"
#include "store/security_tables.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "store/settings.h"

namespace warden::bench {

// Points the library's process-wide state at one folder, logs users in by writing their records,
// and opens raw access to the same file for baselines. A LibraryAt must be alive before log_in()
// is called, as that works on the library's global tables. RawFile and HeaderRead go past the
// library and need just a path to an existing file.
LibraryAt::LibraryAt(const std::string& folder, bool wal, const std::string& connection, const std::string& data)
    : folder_(data.empty() ? folder : data) {
  std::ofstream ini(folder + "/Warden.Ini");
  ini << "[Warden]\npath=" << folder_ << (wal ? "\njournal=wal\n" : "\n");
  if (!connection.empty()) ini << "driver=postgresql\nconnection=" << connection << "\n";
  // Closed here so the text is on file before reload_settings() runs.
  ini.close();
  platform::overrides().current_folder = folder;
  platform::overrides().system_config_folder = folder + "/etc";
  ui::install_backend(&ui_);
  reset_security_tables();
  reset_sessions();
  forget_area_numbers();
  reload_settings();
  set_file_names();
}

LibraryAt::~LibraryAt() {
  reset_security_tables();
  reset_sessions();
  forget_area_numbers();
  // Uninstalled before the member `ui_` is destroyed.
  ui::install_backend(nullptr);
  store::configure(store::Options{});  // a data file's defaults again, for the benchmarks after
}

void log_in(int32_t application, int16_t number, int32_t level, const std::string& login) {
  if (take_use(operators_table) != 0) {
    std::fprintf(stderr, "warden_bench: cannot open the Operators table\n");
    std::abort();
  }
  OperatorRecord user;
  // A record already there is kept, login included: logging number 1 in as "olly" and later as
  // "sue" changes the level and session, while the Operators record stays olly's.
  if (store::get_by_number(operators_table.handle, number, &user) != 0 || user.number != number) {
    store::clear(kOperatorsTable, &user);
    set_field(user.login, store_scramble(login));
    set_field(user.firstname, login);
    set_field(user.surname, "Bench " + std::to_string(number));
    user.number = number;
    if (store::add(operators_table.handle, &user) != 0) {
      std::fprintf(stderr, "warden_bench: cannot add operator %d\n", number);
      std::abort();
    }
  }
  release(operators_table);
  if (!put_access(application, number, kLevelHash, level)) std::abort();
  put_session({application, number, level, 0, login});
}

namespace {
[[noreturn]] void fail(sqlite3* db, const char* what) {
  std::fprintf(stderr, "warden_bench: %s: %s\n", what, db ? sqlite3_errmsg(db) : "no connection");
  std::abort();
}
}  // namespace

RawFile::RawFile(const std::string& path) {
  // Without the create flag, a missing file is an error instead of a new empty database.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) fail(db_, path.c_str());
  sqlite3_busy_timeout(db_, 10000);
  if (sqlite3_exec(db_, "PRAGMA synchronous=FULL", nullptr, nullptr, nullptr) != SQLITE_OK) fail(db_, "synchronous");
}

RawFile::~RawFile() {
  // Statements go before their connection, so the close takes effect at once.
  for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
  sqlite3_close_v2(db_);
}

sqlite3_stmt* RawFile::prepare(const char* sql) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) fail(db_, sql);
  // The connection owns the statement; callers must not finalise it.
  statements_.push_back(stmt);
  return stmt;
}

int64_t RawFile::scalar(const char* sql) {
  sqlite3_stmt* stmt = prepare(sql);
  if (sqlite3_step(stmt) != SQLITE_ROW) fail(db_, sql);
  const int64_t value = sqlite3_column_int64(stmt, 0);
  // Ends the read, so no lock is left to hold up the library's commits.
  sqlite3_reset(stmt);
  return value;
}

HeaderRead::HeaderRead(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) {
    std::perror(("warden_bench: " + path).c_str());
    std::abort();
  }
}

HeaderRead::~HeaderRead() { ::close(fd_); }

bool HeaderRead::read() {
  unsigned char header[100];
  // Reads at offset 0 each time without moving a file position; a short read or an error (-1) both
  // give false.
  return ::pread(fd_, header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
}

}  // namespace warden::bench
