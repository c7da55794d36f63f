// Tampering with data files for tests; see tamper.h.
#include "support/tamper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

namespace warden::test {

void sqlite3_exec_on(const std::string& path, const std::string& sql) {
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
