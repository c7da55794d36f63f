// Tampering with data files for tests; see tamper.h.
#include "support/tamper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "support/drivers.h"

namespace warden::test {
namespace {

// The file's schema on the server: "<folder>/Ward.db" is schema "ward".
std::string schema_of(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".db") == 0) base.resize(base.size() - 3);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base;
}

}  // namespace

void sqlite3_exec_on(const std::string& path, const std::string& sql) {
  if (on_postgresql()) {
    // The tests' SQL is plain; only SQLite's cast of a text to bytes differs.
    const std::string server =
        std::regex_replace(sql, std::regex("CAST\\(('[^']*') AS BLOB\\)"), "convert_to($1, 'UTF8')");
    EXPECT_EQ(server_sql("SET search_path TO \"" + schema_of(path) + "\"; " + server), "") << server;
    return;
  }
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

void sqlite3_drop_index(const std::string& path, const std::string& index) {
  sqlite3_exec_on(path, "DROP INDEX \"" + index + "\"");
}

}  // namespace warden::test
