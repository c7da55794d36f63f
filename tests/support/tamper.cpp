// Tampering with data files for tests; see tamper.h.
#include "support/tamper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "support/drivers.h"

namespace warden::test {
std::string schema_of(const std::string& path) {
  std::string base = path.substr(path.find_last_of('/') + 1);
  if (base.size() > 3 && base.compare(base.size() - 3, 3, ".db") == 0) base.resize(base.size() - 3);
  for (char& c : base) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return base;
}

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

void refuse_writes(const std::string& path, const std::string& trigger, const std::string& table,
                   const std::string& event, const std::string& message) {
  if (on_postgresql()) {
    const std::string state = message == "disk full" ? "disk_full" : "raise_exception";
    sqlite3_exec_on(path, "CREATE FUNCTION " + trigger + "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION '" +
                              message + "' USING ERRCODE = '" + state + "'; END$$; CREATE TRIGGER " + trigger +
                              " BEFORE " + event + " ON \"" + table + "\" FOR EACH ROW EXECUTE FUNCTION " + trigger +
                              "()");
  } else {
    sqlite3_exec_on(path, "CREATE TRIGGER " + trigger + " BEFORE " + event + " ON " + table +
                              " BEGIN SELECT RAISE(FAIL, '" + message + "'); END");
  }
}

void drop_refusal(const std::string& path, const std::string& trigger, const std::string& table) {
  if (on_postgresql()) {
    sqlite3_exec_on(path, "DROP TRIGGER " + trigger + " ON \"" + table + "\"; DROP FUNCTION " + trigger + "()");
  } else {
    sqlite3_exec_on(path, "DROP TRIGGER " + trigger);
  }
}

void sqlite3_drop_index(const std::string& path, const std::string& index) {
  sqlite3_exec_on(path, "DROP INDEX \"" + index + "\"");
}

}  // namespace warden::test
