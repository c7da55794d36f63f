// What the record store tests share: a temporary data folder, records of
// the real table layouts, raw file access for tampering, and a second
// workstation in a child process.
//
// The second station is forked before the test opens any connection and
// opens its own connections inside the child, so no SQLite state crosses
// the fork while in use.
#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>

#include "support/drivers.h"
#include "support/tamper.h"
#include "store/record_store.h"
#include "store/tables.h"

namespace warden::store::testing {

// A folder under the system's temporary folder, removed with its content.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-store-XXXXXX").string();
    path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
  }
  ~TempFolder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }
  // Full table name of `table` in file `file` of this folder.
  std::string table_name(const std::string& table, const std::string& file = "Ward") const {
    return path_ + "/" + file + "\\!" + table;
  }
  std::string db_path(const std::string& file = "Ward") const { return path_ + "/" + file + ".db"; }

 private:
  std::string path_;
};

inline std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Runs SQL on the file directly, behind the store's back; returns SQLite's code.
inline int tamper(const std::string& db_path, const std::string& sql) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return rc;
}

// Removes a data file (SQLite) or its schema on the server (PostgreSQL).
inline void remove_data(const TempFolder& folder, const std::string& file = "Ward") {
  if (test::on_postgresql()) {
    EXPECT_EQ(test::server_sql("DROP SCHEMA IF EXISTS \"" + test::schema_of(folder.db_path(file)) + "\" CASCADE"), "");
  } else {
    std::filesystem::remove(folder.db_path(file));
  }
}

// Changes what a data file holds behind the store's back, with the SQL of
// this run's driver (on the server, inside the file's schema). True when
// it ran.
inline bool tamper_data(const TempFolder& folder, const std::string& file, const char* sqlite_sql,
                        const char* server_sql) {
  if (!test::on_postgresql()) return tamper(folder.db_path(file), sqlite_sql) == SQLITE_OK;
  const std::string error =
      test::server_sql("SET search_path TO \"" + test::schema_of(folder.db_path(file)) + "\"; " + server_sql);
  EXPECT_EQ(error, "") << server_sql;
  return error.empty();
}

template <size_t N>
void set_text(char (&field)[N], std::string_view text) {
  std::memset(field, ' ', N);
  std::memcpy(field, text.data(), std::min(N, text.size()));
}

template <size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(field, N);
}

inline OperatorRecord operator_record(std::string_view login, std::string_view first,
                                      std::string_view surname, int16_t number = 0) {
  OperatorRecord r;
  clear(kOperatorsTable, &r);
  set_text(r.login, login);
  set_text(r.firstname, first);
  set_text(r.surname, surname);
  r.number = number;
  return r;
}

inline AccessRecord access_record(int16_t application, int16_t op, int16_t hash, int32_t access) {
  AccessRecord r;
  clear(kAccessTable, &r);
  r.application = application;
  r.operator_number = op;
  r.hashnumber = hash;
  r.access = access;
  return r;
}

inline LogRecord log_record(int32_t date, int32_t time, std::string_view description) {
  LogRecord r;
  clear(kLogTable, &r);
  r.date = date;
  r.time = time;
  set_text(r.description, description);
  return r;
}

// A second workstation: a child process that runs `job(round)` each time
// go() is called (round 0, 1, ...) and hands back its result. Construct it
// before opening any table.
class Station {
 public:
  explicit Station(std::function<int(int round)> job) {
    int to_child[2], to_parent[2];
    if (::pipe(to_child) != 0 || ::pipe(to_parent) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::close(to_child[1]);
      ::close(to_parent[0]);
      char command;
      for (int round = 0; ::read(to_child[0], &command, 1) == 1 && command == 'g'; ++round) {
        int result = job(round);
        if (::write(to_parent[1], &result, sizeof result) != sizeof result) break;
      }
      ::_exit(0);
    }
    ::close(to_child[0]);
    ::close(to_parent[1]);
    command_ = to_child[1];
    result_ = to_parent[0];
  }
  ~Station() {
    if (pid_ <= 0) return;
    ::close(command_);  // the child's read ends, so it exits
    ::close(result_);
    int status;
    ::waitpid(pid_, &status, 0);
  }
  Station(const Station&) = delete;
  Station& operator=(const Station&) = delete;

  // The job's result, or -1 when the child is gone.
  int go() {
    int result = -1;
    if (pid_ <= 0 || ::write(command_, "g", 1) != 1) return -1;
    if (::read(result_, &result, sizeof result) != sizeof result) return -1;
    return result;
  }

 private:
  pid_t pid_ = -1;
  int command_ = -1;
  int result_ = -1;
};

// Points the store at the server `connection` with the lock timeout
// `timeout_ms`, creates the Operators table in `folder`, opens it and adds
// `ann`. The open table, or nullptr (with the failure recorded) when a step
// fails; the caller closes it.
inline Table* server_operators_holding(const std::string& connection, int timeout_ms,
                                       const TempFolder& folder, OperatorRecord& ann) {
  Options options{false, timeout_ms};
  options.driver = DriverKind::PostgreSQL;
  options.connection = connection;
  configure(options);
  const std::string name = folder.table_name("ope");
  Table* ope = nullptr;
  if (create(kOperatorsTable, name) != 0 || open(ope, kOperatorsTable, name) != 0 || add(ope, &ann) != 0) {
    ADD_FAILURE() << "the server's Operators table: " << driver_text();
    close(ope);
    return nullptr;
  }
  return ope;
}

// The Operators and Access tables of one file, created empty and open.
class OperatorsAndAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(create(kOperatorsTable, folder_.table_name("ope")), 0);
    ASSERT_EQ(create(kAccessTable, folder_.table_name("access")), 0);
    ASSERT_EQ(open(ope_, kOperatorsTable, folder_.table_name("ope")), 0);
    ASSERT_EQ(open(access_, kAccessTable, folder_.table_name("access")), 0);
  }
  void TearDown() override {
    close(ope_);
    close(access_);
  }

  TempFolder folder_;
  Table* ope_ = nullptr;
  Table* access_ = nullptr;
};

}  // namespace warden::store::testing
