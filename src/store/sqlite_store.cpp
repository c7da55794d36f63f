// The SQLite driver of the record store: every operation of record_store.h
// on tables kept as SQLite tables (layout in sqlite_sql.h, connections in
// sqlite_connection.h).
//
// The interface functions keep record_store.h's names inside namespace
// sqlite and are the driver's table of functions at the end (see driver.h):
// the dispatcher has refused a null handle before any of them runs.
//
// A Table is a handle on one table: its prepared statements, its scan
// position, its current and watched record and its read-ahead (kept as
// both drivers keep them, scan_position.h). The scan
// position is a point in key order, (key values, record number), with the
// next read taking the first row after it and the previous read the last
// row before it; every positioning, read and write just moves that point.
// No statement stays open between calls, so no call leaves a lock behind
// that would block another station.
#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <mutex>
#include <vector>

#include "common/mutex.h"
#include "platform/platform.h"
#include "store/driver.h"
#include "store/record_store.h"
#include "store/scan_position.h"
#include "store/sqlite_connection.h"
#include "store/sqlite_layout.h"
#include "store/sqlite_sql.h"

namespace warden::store::sqlite {

using sqlite::Connection;
using sqlite::Failure;
using sqlite::Statement;

namespace {

// ---- errors (the calling thread's last error is in record_store.cpp)

int32_t fail(const Failure& failure) {
  return set_error(failure.code, failure.driver_code, failure.driver_text);
}
int32_t fail_driver(sqlite3* db, int rc) { return fail(sqlite::driver_failure(db, rc)); }
// A call the store cannot make sense of (bad key number, token, command).
int32_t fail_misuse(std::string_view what) { return set_error(kFileSystemError, 0, what); }

// ---- settings

Mutex options_mutex;
Options options GUARDED_BY(options_mutex);

sqlite::ConnectionSettings connection_settings() {
  MutexLock lock(options_mutex);
  return {options.wal_journal, options.busy_timeout_ms, options.keep_journal_mode};
}

// ---- names

struct Name {
  std::string file;   // the database file
  std::string table;  // the table inside it
};

// "<folder>/Ward\!ope" (blank padded as the callers keep it) names table
// "ope" of the file "<folder>/Ward.db".
bool split_name(std::string_view full, Name& name) {
  std::string_view file, table;
  if (!split_full_name(full, file, table)) return false;
  name.file = std::string(file) + ".db";
  name.table = std::string(table);
  return true;
}

}  // namespace

// ---- the open table

struct Table : store::Table {
  Connection* connection = nullptr;
  std::string name;
  std::vector<sqlite3_stmt*> statements;  // by kind and key, prepared on first use
  std::vector<bool> copies;               // by key: the file keeps its copy of the records

  ScanState scan;  // see scan_position.h
  ReadAhead ahead;

  sqlite3* db() const { return connection->db; }
  size_t size() const { return def->record_size; }
};

namespace {

Table* as(store::Table* t) { return static_cast<Table*>(t); }
Connection* as(DriverConnection* c) { return static_cast<Connection*>(c); }

// ---- statements and values

// Refuses a call on a file replaced under its path (see same_file): true
// when the call may go on.
bool still_the_file(Connection* c) {
  if (sqlite::same_file(c)) return true;
  fail(sqlite::replaced_failure(c));
  return false;
}

sqlite3_stmt* statement(Table* t, Statement kind, int key) {
  if (!still_the_file(t->connection)) return nullptr;
  size_t slot = static_cast<size_t>(kind) * (t->def->key_count + 1u) + static_cast<size_t>(key + 1);
  sqlite3_stmt*& stmt = t->statements[slot];
  if (!stmt) {
    const bool copy = key != kPhysicalOrder && t->copies[static_cast<size_t>(key)];
    std::string sql = sqlite::statement_sql(*t->def, t->name, kind, key, copy);
    int rc = sqlite3_prepare_v3(t->db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    if (rc != SQLITE_OK && copy) {
      // The copy went since the open (dropped by hand): the key alone answers.
      sqlite3_finalize(stmt);
      stmt = nullptr;
      t->copies[static_cast<size_t>(key)] = false;
      sql = sqlite::statement_sql(*t->def, t->name, kind, key, false);
      rc = sqlite3_prepare_v3(t->db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr);
    }
    if (rc != SQLITE_OK) {
      fail_driver(t->db(), rc);
      sqlite3_finalize(stmt);
      stmt = nullptr;
    }
  }
  return stmt;
}

void bind_field(sqlite3_stmt* stmt, int index, const FieldDef& field, const unsigned char* record) {
  const unsigned char* p = record + field.offset;
  switch (field.type) {
    case FieldType::Text:
      sqlite3_bind_blob(stmt, index, p, field.width, SQLITE_STATIC);
      return;
    case FieldType::Short: {
      int16_t v;
      std::memcpy(&v, p, sizeof v);
      sqlite3_bind_int(stmt, index, v);
      return;
    }
    case FieldType::Long: {
      int32_t v;
      std::memcpy(&v, p, sizeof v);
      sqlite3_bind_int(stmt, index, v);
      return;
    }
  }
}

// Binds the key's fields of `record` from parameter `first` on; returns the
// next parameter number.
int bind_key(sqlite3_stmt* stmt, const TableDef& def, int key, const unsigned char* record,
             int first) {
  if (key == kPhysicalOrder) return first;
  const KeyDef& k = def.keys[key];
  for (int i = 0; i < k.field_count; ++i) bind_field(stmt, first + i, def.fields[k.fields[i]], record);
  return first + k.field_count;
}

void bind_fields(sqlite3_stmt* stmt, const TableDef& def, const unsigned char* record, int first) {
  for (int i = 0; i < def.field_count; ++i) bind_field(stmt, first + i, def.fields[i], record);
}

// The current row (recno, fields...) into a record image. A stored value of
// another width than the field's is cut or blank padded.
void read_row(sqlite3_stmt* stmt, const TableDef& def, unsigned char* image) {
  for (int i = 0; i < def.field_count; ++i) {
    const FieldDef& f = def.fields[i];
    unsigned char* p = image + f.offset;
    switch (f.type) {
      case FieldType::Text: {
        const void* bytes = sqlite3_column_blob(stmt, i + 1);
        size_t n = std::min<size_t>(static_cast<size_t>(sqlite3_column_bytes(stmt, i + 1)), f.width);
        if (n) std::memcpy(p, bytes, n);
        std::memset(p + n, ' ', f.width - n);
        break;
      }
      case FieldType::Short: {
        auto v = static_cast<int16_t>(sqlite3_column_int(stmt, i + 1));
        std::memcpy(p, &v, sizeof v);
        break;
      }
      case FieldType::Long: {
        auto v = static_cast<int32_t>(sqlite3_column_int64(stmt, i + 1));
        std::memcpy(p, &v, sizeof v);
        break;
      }
    }
  }
}

// The unique key that `record` collides on with another record than
// `exclude`, or -1.
int find_collision(Table* t, const unsigned char* record, int64_t exclude) {
  for (int key = 0; key < t->def->key_count; ++key) {
    if (!t->def->keys[key].unique) continue;
    sqlite3_stmt* stmt = statement(t, Statement::Duplicate, key);
    if (!stmt) return -1;
    int p = bind_key(stmt, *t->def, key, record, 1);
    sqlite3_bind_int64(stmt, p, exclude);
    int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc == SQLITE_ROW) return key;
  }
  return -1;
}

// Outcome of a write statement: 0, 40 (with the colliding key noted), 89
// when it matched no row (gone, or changed while watched), or 90.
int32_t finish_write(Table* t, sqlite3_stmt* stmt, const unsigned char* record, int64_t exclude) {
  int rc = sqlite3_step(stmt);
  Failure failure;
  if (rc != SQLITE_DONE) failure = sqlite::driver_failure(t->db(), rc);
  sqlite3_reset(stmt);
  t->scan.colliding = -1;
  if (rc == SQLITE_CONSTRAINT_UNIQUE) {
    t->scan.colliding = find_collision(t, record, exclude);
    return set_error(kDuplicateKey);
  }
  if (rc != SQLITE_DONE) return fail(failure);
  if (sqlite3_changes(t->db()) == 0) return set_error(kRecordChanged);
  return kNoError;
}

int exec(sqlite3* db, const std::string& sql, Failure& failure) {
  int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) failure = sqlite::driver_failure(db, rc);
  return rc;
}

// Creates `path` with mode 0660 whatever the umask, unless it exists.
Failure create_file(const std::string& path) {
  const platform::Creation done = platform::create_file(path, 0660);
  if (!done.error) return {};
  return Failure{kFileSystemError, SQLITE_CANTOPEN,
                 (done.made ? "unable to set the mode of " : "unable to create database file ") + path + ": " +
                     std::strerror(done.error)};
}

// A connection held for the length of one call.
struct HeldConnection {
  Connection* connection = nullptr;
  ~HeldConnection() { sqlite::release(connection); }
  HeldConnection(Connection* held = nullptr) : connection(held) {}
  HeldConnection(HeldConnection&& other) noexcept : connection(other.connection) { other.connection = nullptr; }
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;
};

// The connection to the existing file of `full_name`, with the table's
// name inside it; no connection, with the error set, when there is none.
HeldConnection existing_file(std::string_view full_name, Name& name) {
  if (!split_name(full_name, name)) {
    set_error(kFileNotFound);
    return {};
  }
  Failure failure;
  HeldConnection held{sqlite::acquire(name.file, connection_settings(), failure)};
  if (!held.connection) fail(failure);
  return held;
}

int32_t read_scan(Table* t, bool forward, void* record) {
  ScanState& s = t->scan;
  ReadAhead& ahead = t->ahead;
  if (!still_the_file(t->connection)) {
    ahead.drop();
    return error_code();
  }
  if (take_ahead(s, ahead, forward, sqlite3_total_changes64(t->db()), record)) return succeed();
  const int limit = begin_fetch(ahead, forward);
  sqlite3_stmt* stmt = statement(t, scan_statement(s, forward), s.order);
  if (!stmt) return error_code();
  int p = 1;
  if (!s.from_ends) {
    p = bind_key(stmt, *t->def, s.order, s.point.data(), p);
    sqlite3_bind_int64(stmt, p++, scan_bound(s, forward));
  }
  sqlite3_bind_int(stmt, p, limit);

  int rows = 0, rc;
  int64_t first = 0;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    if (rows == 0) {
      first = sqlite3_column_int64(stmt, 0);
      read_row(stmt, *t->def, s.current_image.data());
    } else {
      read_row(stmt, *t->def, keep_ahead(ahead, sqlite3_column_int64(stmt, 0), t->size()));
    }
    ++rows;
  }
  Failure failure;
  if (rc != SQLITE_DONE) failure = sqlite::driver_failure(t->db(), rc);
  sqlite3_reset(stmt);
  if (failure.code) {
    ahead.drop();
    return fail(failure);
  }
  if (rows == 0) return set_error(kRecordNotAvailable);
  end_fetch(s, ahead, forward, sqlite3_total_changes64(t->db()), first, record);
  return succeed();
}

// Reads record `number` into current_image: 0, 35 or 90.
int32_t read_number(Table* t, int64_t number) {
  sqlite3_stmt* stmt = statement(t, Statement::ByNumber, kPhysicalOrder);
  if (!stmt) return error_code();
  sqlite3_bind_int64(stmt, 1, number);
  int rc = sqlite3_step(stmt);
  Failure failure;
  if (rc == SQLITE_ROW)
    read_row(stmt, *t->def, t->scan.current_image.data());
  else if (rc != SQLITE_DONE)
    failure = sqlite::driver_failure(t->db(), rc);
  sqlite3_reset(stmt);
  if (failure.code) return fail(failure);
  return rc == SQLITE_ROW ? kNoError : set_error(kRecordNotFound);
}

}  // namespace

// ---- the interface

void configure(const Options& o) {
  MutexLock lock(options_mutex);
  options = o;
}

// A data file's place is its name: there is no connection to choose.
int32_t open(store::Table*& table, const TableDef& def, std::string_view full_name, const std::string*) {
  Name name;
  if (!split_name(full_name, name)) return set_error(kFileNotFound);
  Failure failure;
  Connection* connection = sqlite::acquire(name.file, connection_settings(), failure);
  if (!connection) return fail(failure);
  failure = sqlite::check_layout(connection->db, def, name.table);
  if (failure.code) {
    sqlite::release(connection);
    return fail(failure);
  }
  auto* t = new Table;
  t->driver = &sqlite_driver();
  t->def = &def;
  t->connection = connection;
  t->name = name.table;
  t->statements.assign(static_cast<size_t>(sqlite::kStatementKinds) * (def.key_count + 1u), nullptr);
  // Lookups go through a key's copy of the records where the file has it
  // (one index instead of index and table); a file without it works alike.
  t->copies.assign(def.key_count, false);
  for (int key = 0; key < def.key_count; ++key) {
    Failure ignored;
    t->copies[key] = def.keys[key].keeps_records &&
                     sqlite::records_state(connection->db, def, name.table, key, ignored) == sqlite::KeyState::Sound;
  }
  t->scan = start_scan(def);
  table = t;
  return succeed();
}

int32_t create(const TableDef& def, std::string_view full_name, const std::string*) {
  Name name;
  if (!split_name(full_name, name)) return set_error(kFileNotFound);
  Failure failure = create_file(name.file);
  if (failure.code) return fail(failure);
  HeldConnection held{sqlite::acquire(name.file, connection_settings(), failure)};
  if (!held.connection) return fail(failure);
  sqlite3* db = held.connection->db;

  sqlite::WriteScope scope(held.connection);
  failure = scope.begin();
  if (failure.code) return fail(failure);
  // CREATE TABLE without IF NOT EXISTS: an existing table fails here and
  // the rollback leaves it as it was.
  if (exec(db, sqlite::create_table_sql(def, name.table), failure) != SQLITE_OK) return fail(failure);
  for (int key = 0; key < def.key_count; ++key) {
    if (exec(db, sqlite::create_index_sql(def, name.table, key), failure) != SQLITE_OK)
      return fail(failure);
    if (def.keys[key].keeps_records &&
        exec(db, sqlite::create_records_index_sql(def, name.table, key), failure) != SQLITE_OK)
      return fail(failure);
  }
  failure = scope.commit();
  return failure.code ? fail(failure) : succeed();
}

void close(store::Table* table) {
  Table* t = as(table);
  for (sqlite3_stmt* stmt : t->statements) sqlite3_finalize(stmt);
  sqlite::release(t->connection);
  delete t;
}

int32_t rebuild_keys(const TableDef& def, std::string_view full_name) {
  Name name;
  HeldConnection held = existing_file(full_name, name);
  if (!held.connection) return error_code();
  sqlite3* db = held.connection->db;
  Failure failure = sqlite::check_columns(db, def, name.table);
  if (failure.code) return fail(failure);

  sqlite::WriteScope scope(held.connection);
  failure = scope.begin();
  if (failure.code) return fail(failure);
  for (int key = 0; key < def.key_count; ++key) {
    sqlite::KeyState state = sqlite::key_state(db, def, name.table, key, failure);
    if (failure.code) return fail(failure);
    if (state == sqlite::KeyState::Wrong &&
        exec(db, "DROP INDEX " + sqlite::quoted(def.keys[key].name), failure) != SQLITE_OK)
      return fail(failure);
    if (state != sqlite::KeyState::Sound) {
      int rc = exec(db, sqlite::create_index_sql(def, name.table, key), failure);
      if (rc == SQLITE_CONSTRAINT_UNIQUE) return set_error(kDuplicateKey);
      if (rc != SQLITE_OK) return fail(failure);
    }
    if (!def.keys[key].keeps_records) continue;
    state = sqlite::records_state(db, def, name.table, key, failure);
    if (failure.code) return fail(failure);
    if (state == sqlite::KeyState::Wrong &&
        exec(db, "DROP INDEX " + sqlite::quoted(sqlite::records_index_name(def, key)), failure) != SQLITE_OK)
      return fail(failure);
    if (state != sqlite::KeyState::Sound &&
        exec(db, sqlite::create_records_index_sql(def, name.table, key), failure) != SQLITE_OK)
      return fail(failure);
  }
  if (exec(db, "REINDEX " + sqlite::quoted(name.table), failure) != SQLITE_OK) return fail(failure);
  failure = scope.commit();
  return failure.code ? fail(failure) : succeed();
}

int32_t keys_without_records(store::Table* table, std::vector<int>& keys) {
  Table* t = as(table);
  if (!still_the_file(t->connection)) return error_code();
  for (int key = 0; key < t->def->key_count; ++key) {
    if (!t->def->keys[key].keeps_records) continue;
    Failure failure;
    const sqlite::KeyState state = sqlite::records_state(t->db(), *t->def, t->name, key, failure);
    if (failure.code) {
      keys.clear();
      return fail(failure);
    }
    if (state != sqlite::KeyState::Sound) keys.push_back(key);
  }
  return succeed();
}

int32_t check_file(std::string_view full_name, std::vector<std::string>& problems) {
  problems.clear();
  Name name;
  HeldConnection held = existing_file(full_name, name);
  if (!held.connection) return error_code();
  sqlite3* db = held.connection->db;
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr);
  if (rc != SQLITE_OK) return fail_driver(db, rc);
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    const std::string line = text ? text : "";
    if (line != "ok") problems.push_back(line);
  }
  if (rc != SQLITE_DONE) {
    // A page too damaged to walk ends the check itself with an error.
    const int32_t code = fail_driver(db, rc);
    sqlite3_finalize(stmt);
    return code;
  }
  sqlite3_finalize(stmt);
  return succeed();
}

int32_t count(store::Table* table) {
  Table* t = as(table);
  sqlite3_stmt* stmt = statement(t, Statement::Count, kPhysicalOrder);
  if (!stmt) return -1;
  int rc = sqlite3_step(stmt);
  int64_t n = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  Failure failure;
  if (rc != SQLITE_ROW) failure = sqlite::driver_failure(t->db(), rc);
  sqlite3_reset(stmt);
  if (failure.code) return fail(failure), -1;
  succeed();
  return static_cast<int32_t>(n);
}

namespace {

// Prepares the statement of a relation (the dispatcher found it sound) with
// its `same` values bound; null, with the error set, when it cannot.
sqlite3_stmt* relation_statement(Table* t, const Relation& r, bool counting, int nonzero) {
  const Table* other = static_cast<const Table*>(r.other);
  if (!still_the_file(t->connection)) return nullptr;
  const sqlite::RelationSql sql{t->def, t->name, r.field, other->def, other->name, r.other_field, r.same};
  const std::string text = counting ? sqlite::count_related_sql(sql, nonzero) : sqlite::unrelated_values_sql(sql);
  sqlite3_stmt* stmt = nullptr;
  const int rc = sqlite3_prepare_v2(t->db(), text.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) {
    fail_driver(t->db(), rc);
    sqlite3_finalize(stmt);
    return nullptr;
  }
  const auto* pattern = static_cast<const unsigned char*>(r.pattern);
  for (size_t i = 0; i < r.same.size(); ++i)
    bind_field(stmt, static_cast<int>(i + 1), other->def->fields[r.same[i]], pattern);
  return stmt;
}

}  // namespace

int32_t count_related(store::Table* table, const Relation& relation, int nonzero, RelationCount& counts) {
  Table* t = as(table);
  sqlite3_stmt* stmt = relation_statement(t, relation, true, nonzero);
  if (!stmt) return error_code();
  const int rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) counts = {sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1)};
  const int32_t code = rc == SQLITE_ROW ? succeed() : fail_driver(t->db(), rc);
  sqlite3_finalize(stmt);
  if (code) counts = {};
  return code;
}

int32_t unrelated_values(store::Table* table, const Relation& relation, std::vector<std::pair<int64_t, int64_t>>& values) {
  Table* t = as(table);
  sqlite3_stmt* stmt = relation_statement(t, relation, false, -1);
  if (!stmt) return error_code();
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
    values.emplace_back(sqlite3_column_int64(stmt, 0), sqlite3_column_int64(stmt, 1));
  const int32_t code = rc == SQLITE_DONE ? succeed() : fail_driver(t->db(), rc);
  sqlite3_finalize(stmt);
  if (code) values.clear();
  return code;
}

int32_t get(store::Table* table, int key, void* record) {
  Table* t = as(table);
  if (!is_key(*t->def, key)) return fail_misuse("invalid key number");
  sqlite3_stmt* stmt = statement(t, Statement::Get, key);
  if (!stmt) return error_code();
  bind_key(stmt, *t->def, key, static_cast<const unsigned char*>(record), 1);
  int rc = sqlite3_step(stmt);
  int64_t number = 0;
  Failure failure;
  if (rc == SQLITE_ROW) {
    number = sqlite3_column_int64(stmt, 0);
    read_row(stmt, *t->def, t->scan.current_image.data());
  } else if (rc != SQLITE_DONE) {
    failure = sqlite::driver_failure(t->db(), rc);
  }
  sqlite3_reset(stmt);
  if (failure.code && rc == SQLITE_ERROR && t->copies[static_cast<size_t>(key)]) {
    // The copy was dropped by hand while the table was open: ask the key alone.
    t->copies[static_cast<size_t>(key)] = false;
    size_t slot = static_cast<size_t>(Statement::Get) * (t->def->key_count + 1u) + static_cast<size_t>(key + 1);
    sqlite3_finalize(t->statements[slot]);
    t->statements[slot] = nullptr;
    return sqlite::get(t, key, record);
  }
  if (failure.code) return fail(failure);
  if (rc != SQLITE_ROW) return set_error(kRecordNotFound);
  take_read(t->scan, t->ahead, key, number, record);
  return succeed();
}

int32_t get_by_number(store::Table* table, int64_t record_number, void* record) {
  Table* t = as(table);
  if (int32_t code = read_number(t, record_number)) return code;
  take_read(t->scan, t->ahead, t->scan.order, record_number, record);
  return succeed();
}

int32_t set(store::Table* table, int key, const void* record) {
  Table* t = as(table);
  return set_on_key(*t->def, t->scan, t->ahead, key, record);
}

int32_t set_start(store::Table* table, int key) {
  Table* t = as(table);
  return set_at_start(*t->def, t->scan, t->ahead, key);
}

int32_t next(store::Table* t, void* record) { return read_scan(as(t), true, record); }
int32_t previous(store::Table* t, void* record) { return read_scan(as(t), false, record); }

int64_t record_number(store::Table* t) { return as(t)->scan.current; }

Position position(store::Table* table) {
  Table* t = as(table);
  return make_token(*t->def, t->scan);
}

int32_t reset(store::Table* table, const Position& token) {
  Table* t = as(table);
  return reset_to_token(*t->def, t->scan, t->ahead, token);
}

int32_t reget(store::Table* table, const Position& position, void* record) {
  Table* t = as(table);
  Token token;
  if (int32_t code = read_token(*t->def, position, token)) return code;
  if (int32_t code = read_number(t, token.number)) return code;
  take_watched(t->scan, t->ahead, token, record);
  return succeed();
}

int32_t add(store::Table* table, const void* record) {
  Table* t = as(table);
  t->ahead.drop();
  auto* bytes = static_cast<const unsigned char*>(record);
  sqlite3_stmt* stmt = statement(t, Statement::Insert, kPhysicalOrder);
  if (!stmt) return error_code();
  bind_fields(stmt, *t->def, bytes, 1);
  if (int32_t code = finish_write(t, stmt, bytes, 0)) return code;
  take_added(t->scan, sqlite3_last_insert_rowid(t->db()), bytes);
  return succeed();
}

int64_t last_number(store::Table* table) {
  Table* t = as(table);
  sqlite3_stmt* stmt = statement(t, Statement::LastNumber, kPhysicalOrder);
  if (!stmt) return -1;
  const int rc = sqlite3_step(stmt);
  const int64_t number = rc == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : -1;
  Failure failure;
  if (rc != SQLITE_ROW) failure = sqlite::driver_failure(t->db(), rc);
  sqlite3_reset(stmt);
  if (rc != SQLITE_ROW) return fail(failure), -1;
  succeed();
  return number;
}

int32_t add_numbered(store::Table* table, int64_t number, const void* record) {
  Table* t = as(table);
  t->ahead.drop();
  auto* bytes = static_cast<const unsigned char*>(record);
  sqlite3_stmt* stmt = statement(t, Statement::InsertNumbered, kPhysicalOrder);
  if (!stmt) return error_code();
  sqlite3_bind_int64(stmt, 1, number);
  bind_fields(stmt, *t->def, bytes, 2);
  const int rc = sqlite3_step(stmt);
  Failure failure;
  if (rc != SQLITE_DONE) failure = sqlite::driver_failure(t->db(), rc);
  sqlite3_reset(stmt);
  t->scan.colliding = -1;
  if (rc == SQLITE_CONSTRAINT_PRIMARYKEY) return set_error(kDuplicateKey);
  if (rc == SQLITE_CONSTRAINT_UNIQUE) {
    t->scan.colliding = find_collision(t, bytes, 0);
    return set_error(kDuplicateKey);
  }
  if (rc != SQLITE_DONE) return fail(failure);
  take_added(t->scan, number, bytes);
  return succeed();
}

int32_t keep_numbers_through(store::Table* table, int64_t number) {
  Table* t = as(table);
  // sqlite_sequence has no unique name, so no upsert: raise the row, or
  // make it when the table never had one.
  const std::string name = sql::text_literal(t->name);
  const std::string n = std::to_string(number);
  Failure failure;
  if (!still_the_file(t->connection)) return error_code();
  sqlite::WriteScope scope(t->connection);
  if (Failure f = scope.begin(); f.code) return fail(f);
  if (exec(t->db(), "UPDATE sqlite_sequence SET seq = " + n + " WHERE name = " + name + " AND seq < " + n, failure) !=
          SQLITE_OK ||
      exec(t->db(), "INSERT INTO sqlite_sequence (name, seq) SELECT " + name + ", " + n +
                        " WHERE NOT EXISTS (SELECT 1 FROM sqlite_sequence WHERE name = " + name + ")",
           failure) != SQLITE_OK)
    return fail(failure);
  if (Failure f = scope.commit(); f.code) return fail(f);
  return succeed();
}

int32_t put(store::Table* table, const void* record) {
  Table* t = as(table);
  ScanState& s = t->scan;
  if (!s.current) return set_error(kRecordNotAvailable);
  t->ahead.drop();
  auto* bytes = static_cast<const unsigned char*>(record);
  // A watched record is rewritten only while it still holds the bytes read:
  // the check and the write are one statement, so nothing can come between.
  const bool watched = watching(s);
  sqlite3_stmt* stmt = statement(t, watched ? Statement::UpdateIf : Statement::Update, kPhysicalOrder);
  if (!stmt) return error_code();
  const int n = t->def->field_count;
  bind_fields(stmt, *t->def, bytes, 1);
  sqlite3_bind_int64(stmt, n + 1, s.current);
  if (watched) bind_fields(stmt, *t->def, s.watched_image.data(), n + 2);
  if (int32_t code = finish_write(t, stmt, bytes, s.current)) return code;
  take_put(s, bytes);
  return succeed();
}

int32_t erase(store::Table* table) {
  Table* t = as(table);
  ScanState& s = t->scan;
  if (!s.current) return set_error(kRecordNotAvailable);
  t->ahead.drop();
  const bool watched = watching(s);
  sqlite3_stmt* stmt = statement(t, watched ? Statement::DeleteIf : Statement::Delete, kPhysicalOrder);
  if (!stmt) return error_code();
  sqlite3_bind_int64(stmt, 1, s.current);
  if (watched) bind_fields(stmt, *t->def, s.watched_image.data(), 2);
  if (int32_t code = finish_write(t, stmt, nullptr, s.current)) return code;
  take_erased(s);
  return succeed();
}

bool duplicate(store::Table* table, int key, const void* record) {
  Table* t = as(table);
  if (!is_key(*t->def, key) || !t->def->keys[key].unique) return succeed(), false;
  sqlite3_stmt* stmt = statement(t, Statement::Duplicate, key);
  if (!stmt) return false;
  int p = bind_key(stmt, *t->def, key, static_cast<const unsigned char*>(record), 1);
  sqlite3_bind_int64(stmt, p, t->scan.current);
  int rc = sqlite3_step(stmt);
  Failure failure;
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) failure = sqlite::driver_failure(t->db(), rc);
  sqlite3_reset(stmt);
  if (failure.code) return fail(failure), false;
  succeed();
  return rc == SQLITE_ROW;
}

int colliding_key(store::Table* t) { return as(t)->scan.colliding; }

int32_t command(store::Table* table, std::string_view text) {
  Table* t = as(table);
  return run_command(t->ahead, text);
}

// ---- change stamps

ChangeStamp change_stamp(store::Table* table) {
  Connection* c = as(table)->connection;
  const uint64_t state = c->read_scope_opening != 0 && !sqlite3_get_autocommit(c->db)
                             ? sqlite::read_scope_state(c, c->read_scope_opening)
                             : sqlite::file_state(c);
  if (state == 0) return {};
  return {c->serial, state};
}

// ---- read scopes

DriverConnection* read_begin(store::Table* table) {
  Connection* c = as(table)->connection;
  if (c->batch_depth > 0 || !sqlite3_get_autocommit(c->db) || !sqlite::same_file(c)) return nullptr;
  const uint64_t opening = sqlite::read_scope_opening_state(c);
  if (sqlite3_exec(c->db, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) return nullptr;
  c->read_scope_opening = opening;
  sqlite::retain(c);
  return c;
}

void read_end(DriverConnection* connection) {
  Connection* c = as(connection);
  c->read_scope_opening = 0;
  if (!sqlite3_get_autocommit(c->db)) sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite::release(c);
}

// ---- saved cursors

Cursor save_cursor(store::Table* t) { return save_scan(t, as(t)->scan); }

void restore_cursor(store::Table* table, const Cursor& cursor) {
  Table* t = as(table);
  restore_scan(t->scan, t->ahead, cursor);
}

// ---- Batch

DriverConnection* batch_begin(store::Table* table) {
  Connection* c = as(table)->connection;
  if (!still_the_file(c)) return nullptr;
  if (c->batch_depth == 0) {
    int rc = sqlite3_exec(c->db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      fail_driver(c->db, rc);
      return nullptr;
    }
  }
  ++c->batch_depth;
  sqlite::retain(c);
  return c;
}

// Left by an exception or given up: nothing of the operation may land half done.
void batch_abandon(DriverConnection* connection) {
  Connection* c = as(connection);
  c->doomed = true;
  if (--c->batch_depth == 0) {
    if (!sqlite3_get_autocommit(c->db)) sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
    c->doomed = false;
  }
  sqlite::release(c);
}

int32_t batch_commit(DriverConnection* connection) {
  Connection* c = as(connection);
  int32_t code = kNoError;
  if (--c->batch_depth == 0) {
    if (c->doomed) {
      // An inner batch was given up, or a call inside failed: the whole
      // transaction goes.
      c->doomed = false;
      if (!sqlite3_get_autocommit(c->db)) sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      code = set_error(kFileSystemError, SQLITE_ABORT, "the transaction was rolled back");
    } else if (sqlite3_get_autocommit(c->db)) {
      // SQLite already rolled the transaction back (an I/O error or a full disk).
      code = set_error(kFileSystemError, SQLITE_ABORT, "the transaction was rolled back");
    } else if (!sqlite::same_file(c)) {
      // Committed, it would land in a file no other station reads.
      sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      code = fail(sqlite::replaced_failure(c));
    } else {
      int rc = sqlite3_exec(c->db, "COMMIT", nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) {
        code = fail_driver(c->db, rc);
        sqlite3_exec(c->db, "ROLLBACK", nullptr, nullptr, nullptr);
      }
    }
  }
  sqlite::release(c);
  return code;
}

DriverConnection* connection(store::Table* t) { return as(t)->connection; }

// ---- the driver

const Driver methods{
    .configure = configure,
    .open = open,
    .create = create,
    .close = close,
    .rebuild_keys = rebuild_keys,
    .check_file = check_file,
    .count = count,
    .get = get,
    .get_by_number = get_by_number,
    .set = set,
    .set_start = set_start,
    .next = next,
    .previous = previous,
    .record_number = record_number,
    .position = position,
    .reset = reset,
    .reget = reget,
    .add = add,
    .last_number = last_number,
    .add_numbered = add_numbered,
    .keep_numbers_through = keep_numbers_through,
    .put = put,
    .erase = erase,
    .duplicate = duplicate,
    .colliding_key = colliding_key,
    .command = command,
    .save_cursor = save_cursor,
    .restore_cursor = restore_cursor,
    .batch_begin = batch_begin,
    .batch_commit = batch_commit,
    .batch_abandon = batch_abandon,
    .read_begin = read_begin,
    .read_end = read_end,
    .change_stamp = change_stamp,
    .keys_without_records = keys_without_records,
    .count_related = count_related,
    .unrelated_values = unrelated_values,
    .connection = connection,
    .rolled_back_code = SQLITE_ABORT,
};

}  // namespace warden::store::sqlite

namespace warden::store {

// A constant table of functions: nothing to destroy while a host's own
// static objects may still close tables at exit.
const Driver& sqlite_driver() { return sqlite::methods; }

}  // namespace warden::store
