// The test runs' driver and their databases on the server; see drivers.h.
#include "support/drivers.h"

#include <libpq-fe.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace warden::test {
namespace {

std::string server_base() {
  const char* given = std::getenv("WARDEN_TEST_PG");
  return given ? given : "";
}

std::string current_database;  // this test's database, "" when none
int databases_made = 0;

// Runs `sql` on the server (`conninfo`); "" or the error text. `value`,
// when given, gets the first value of the last result.
std::string run_on(const std::string& conninfo, const std::string& sql, std::string* value = nullptr) {
  PGconn* conn = PQconnectdb(conninfo.c_str());
  std::string error;
  if (PQstatus(conn) != CONNECTION_OK) {
    error = PQerrorMessage(conn);
  } else {
    PGresult* r = PQexec(conn, sql.c_str());
    const ExecStatusType status = PQresultStatus(r);
    if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) error = PQerrorMessage(conn);
    if (value && error.empty() && PQntuples(r) > 0 && PQnfields(r) > 0) value->assign(PQgetvalue(r, 0, 0));
    PQclear(r);
  }
  PQfinish(conn);
  return error.empty() && !conn ? "out of memory" : error;
}

// Skips the whole run without a server, and fails it when the server that
// was promised cannot be reached.
class ServerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (!on_postgresql()) return;
    if (server_base().empty())
      GTEST_SKIP() << "WARDEN_TEST_DRIVER=postgresql but WARDEN_TEST_PG names no server: "
                      "run scripts/test.sh, or start one with scripts/pg-cluster.sh start DIR";
    const std::string error = run_on(server_base(), "SELECT 1");
    ASSERT_EQ(error, "") << "the test server WARDEN_TEST_PG=\"" << server_base() << "\" cannot be reached";
  }
};

// A database of its own for each test, dropped after it.
class DatabasePerTest : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    if (!on_postgresql() || server_base().empty()) return;
    current_database = "wt_" + std::to_string(::getpid()) + "_" + std::to_string(++databases_made);
    // CREATE DATABASE copies template1 and refuses while another session
    // is copying it too (tests run side by side): try again a few times.
    std::string error;
    for (int attempt = 0; attempt < 50; ++attempt) {
      error = run_on(server_base(), "CREATE DATABASE " + current_database);
      if (error.find("is being accessed by other users") == std::string::npos) break;
      ::usleep(100000);
    }
    if (!error.empty()) {
      ADD_FAILURE() << "cannot make the test's database: " << error;
      current_database.clear();
    }
    store::configure(test_store_options());
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (current_database.empty()) return;
    // The store's own connections may still be open (a table the test kept).
    run_on(server_base(), "DROP DATABASE IF EXISTS " + current_database + " WITH (FORCE)");
    current_database.clear();
  }
};

const bool registered = [] {
  ::testing::AddGlobalTestEnvironment(new ServerEnvironment);
  ::testing::UnitTest::GetInstance()->listeners().Append(new DatabasePerTest);
  return true;
}();

}  // namespace

bool on_postgresql() {
  const char* driver = std::getenv("WARDEN_TEST_DRIVER");
  return driver && std::strcmp(driver, "postgresql") == 0;
}

std::string test_connection() {
  if (!on_postgresql() || current_database.empty()) return {};
  return server_base() + " dbname=" + current_database;
}

store::Options test_store_options(store::Options base) {
  if (on_postgresql()) {
    base.driver = store::DriverKind::PostgreSQL;
    base.connection = test_connection();
  }
  return base;
}

std::string driver_ini_lines() {
  if (!on_postgresql()) return {};
  return "driver=postgresql\nconnection=" + test_connection() + "\n";
}

int sqlstate(const char* code) {
  int packed = 0;
  for (int i = 0; i < 5 && code[i]; ++i) packed |= ((code[i] - '0') & 0x3F) << (6 * i);
  return packed;
}

std::string locked_text() {
  if (!on_postgresql()) return "database is locked (5)";
  return "canceling statement due to lock timeout (SQLSTATE 55P03) (" + std::to_string(sqlstate("55P03")) + ")";
}

std::string disk_full_text() {
  if (!on_postgresql()) return "disk full (1811)";
  return "disk full (SQLSTATE 53100) (" + std::to_string(sqlstate("53100")) + ")";
}

std::string permission_denied_text(const std::string& object) {
  return "permission denied for " + object + " (SQLSTATE 42501) (" + std::to_string(sqlstate("42501")) + ")";
}

std::string name_taken_text(const std::string& name) {
  if (!on_postgresql()) return "there is already a table named " + name + " (1)";
  return "relation \"" + name + "\" already exists (SQLSTATE 42P07) (" + std::to_string(sqlstate("42P07")) + ")";
}

std::string test_database() { return on_postgresql() ? current_database : std::string(); }

std::string server_sql(const std::string& sql) { return run_on(test_connection(), sql); }

std::string server_value(const std::string& sql) {
  std::string value;
  const std::string error = run_on(test_connection(), sql, &value);
  EXPECT_EQ(error, "") << sql;
  return value;
}

}  // namespace warden::test
