// Which record-store driver a test run uses, and the database server the
// PostgreSQL runs work on.
//
// The same tests run on both drivers: ctest runs every test binary a second
// time with WARDEN_TEST_DRIVER=postgresql, and then each test gets a fresh
// database of its own on the server named by WARDEN_TEST_PG (a libpq
// connection string; scripts/test.sh starts a temporary cluster and sets
// it). Without WARDEN_TEST_PG those runs skip, saying why; with it set and
// the server unreachable, they fail.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "store/record_store.h"

namespace warden::test {

// True in the runs on the PostgreSQL driver.
bool on_postgresql();

// `base` with the driver and connection of this test: the SQLite default,
// or the current test's own database on the server.
store::Options test_store_options(store::Options base = {});

// The Warden.Ini lines that choose this run's driver ("" for SQLite).
std::string driver_ini_lines();

// The current test's database connection string ("" on SQLite).
std::string test_connection();

// The driver code of error 90 for a server's SQLSTATE.
int sqlstate(const char* code);

// What the store's failure text says, this run's driver's words and code:
// another station's lock held past the wait ("database is locked (5)" on
// SQLite), and a full disk as refuse_inserts() (tamper.h) makes one.
std::string locked_text();
std::string disk_full_text();
// The server's refusal of a privilege on `object` ("table sna", "schema
// ward"), as the store's failure text shows it; server runs only.
std::string permission_denied_text(const std::string& object);
// A create meeting a table of the same name as the index it makes:
// SQLite's words for `name`, or the server's.
std::string name_taken_text(const std::string& name);

// The name of the current test's database on the server ("" on SQLite).
std::string test_database();

// Runs SQL on the current test's database behind the store's back (for
// tampering); returns "" or the server's error text.
std::string server_sql(const std::string& sql);
// The first value `sql` returns on the current test's database; fails the
// test (and returns "") on an error.
std::string server_value(const std::string& sql);

}  // namespace warden::test

// Ends a test that checks something only the SQLite driver has (a file on
// disk, its journal, SQLite's own codes), with the reason.
#define WARDEN_SQLITE_ONLY(why)                                              \
  do {                                                                      \
    if (::warden::test::on_postgresql()) GTEST_SKIP() << "SQLite only: " << why; \
  } while (0)
