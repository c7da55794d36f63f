// Tampering with data files for tests; see tamper.h.
#include "support/tamper.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <regex>

#include "support/drivers.h"
#include "support/fixture.h"

namespace warden::test {
// Alters and captures test data on either SQLite or PostgreSQL, where a data file's path stands
// for a schema named after it. The schema name is the last path part without ".db", in lower case,
// so /tmp/a/Warden.db becomes warden. The helpers that plant or drop triggers and indexes build
// SQL text and send it through sqlite3_exec_on(), which picks the database; stored_state() only
// reads.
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
    // Setting search_path first lets unqualified names in the SQL resolve to the schema that
    // stands for this file.
    EXPECT_EQ(server_sql("SET search_path TO \"" + schema_of(path) + "\"; " + server), "") << server;
    return;
  }
  sqlite3* db = nullptr;
  // Opened without the create flag, so a wrong path fails here instead of making an empty
  // database; the assertion then returns before any SQL runs.
  ASSERT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
  char* message = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message), SQLITE_OK)
      << (message ? message : "") << " in " << sql;
  sqlite3_free(message);
  sqlite3_close(db);
}

void refuse_writes(const std::string& path, const std::string& trigger, const std::string& table,
                   const std::string& event, const std::string& message, const std::string& when) {
  const std::string only = when.empty() ? "" : " WHEN (" + when + ")";
  if (on_postgresql()) {
    // PostgreSQL reports an error code beside the message, so "disk full" gets the matching
    // condition and other messages the general one.
    const std::string state = message == "disk full" ? "disk_full" : "raise_exception";
    // A PostgreSQL trigger has to call a function, so one is created under the trigger's name.
    sqlite3_exec_on(path, "CREATE FUNCTION " + trigger + "() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN RAISE EXCEPTION '" +
                              message + "' USING ERRCODE = '" + state + "'; END$$; CREATE TRIGGER " + trigger +
                              " BEFORE " + event + " ON \"" + table + "\" FOR EACH ROW" + only + " EXECUTE FUNCTION " +
                              trigger + "()");
  } else {
    // FAIL stops the statement but keeps the rows it changed before the refusal, unlike ABORT.
    sqlite3_exec_on(path, "CREATE TRIGGER " + trigger + " BEFORE " + event + " ON " + table + only +
                              " BEGIN SELECT RAISE(FAIL, '" + message + "'); END");
  }
}

void drop_refusal(const std::string& path, const std::string& trigger, const std::string& table) {
  if (on_postgresql()) {
    // The trigger goes first because it depends on the function, which could not be dropped while
    // in use.
    sqlite3_exec_on(path, "DROP TRIGGER " + trigger + " ON \"" + table + "\"; DROP FUNCTION " + trigger + "()");
  } else {
    sqlite3_exec_on(path, "DROP TRIGGER " + trigger);
  }
}

std::string stored_state(const std::string& path) {
  if (!on_postgresql()) return read_file(path);
  const std::string in_schema =
      "FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '" + schema_of(path) + "'";
  // Builds one sorted text from catalogue entries and rows, so two snapshots can be compared as
  // strings. Including ctid and xmin makes a row rewritten with equal values show as a change, and
  // relfilenode does the same for a rewritten table. Sequences are read without those columns, and
  // a schema that does not exist gives an empty string.
  return server_value(
      "SELECT coalesce(string_agg(line, E'\\n' ORDER BY line), '') FROM ("
      "SELECT 'schema ' || oid::text AS line FROM pg_namespace WHERE nspname = '" + schema_of(path) + "' "
      "UNION ALL SELECT 'relation ' || c.relname || ' ' || c.relkind::text || ' ' || c.oid::text || ' ' || c.relfilenode::text " +
      in_schema +
      " UNION ALL SELECT 'column ' || c.relname || '.' || a.attname || ' ' || format_type(a.atttypid, a.atttypmod)"
      " || ' ' || a.attidentity::text || ' ' || a.attnotnull::text FROM pg_attribute a JOIN pg_class c ON c.oid = a.attrelid"
      " JOIN pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = '" + schema_of(path) +
      "' AND a.attnum > 0 AND NOT a.attisdropped"
      " UNION ALL SELECT 'constraint ' || c.relname || '.' || k.conname || ' ' || pg_get_constraintdef(k.oid)"
      " FROM pg_constraint k JOIN pg_class c ON c.oid = k.conrelid JOIN pg_namespace n ON n.oid = c.relnamespace"
      " WHERE n.nspname = '" + schema_of(path) + "'"
      " UNION ALL SELECT 'index ' || pg_get_indexdef(c.oid) " + in_schema + " AND c.relkind = 'i'"
      " UNION ALL SELECT 'view ' || c.relname || ' ' || pg_get_viewdef(c.oid) " + in_schema + " AND c.relkind = 'v'"
      " UNION ALL SELECT 'rows ' || c.relname || ' ' || query_to_xml(format(CASE c.relkind WHEN 'S' THEN"
      " 'SELECT * FROM %I.%I' ELSE 'SELECT ctid, xmin, * FROM %I.%I ORDER BY ctid' END, n.nspname, c.relname),"
      " true, false, '')::text " + in_schema + " AND c.relkind IN ('r', 'p', 'S')) lines");
}

void sqlite3_drop_index(const std::string& path, const std::string& index) {
  // One statement serves both databases; the quotes keep the index name's case on PostgreSQL.
  sqlite3_exec_on(path, "DROP INDEX \"" + index + "\"");
}

}  // namespace warden::test
