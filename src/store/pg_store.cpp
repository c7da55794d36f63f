// The PostgreSQL driver of the record store: every operation of
// record_store.h on tables kept on a database server (layout in pg_sql.h,
// connections in pg_connection.h), answering as the SQLite driver does.
//
// The file part of a full name, "<folder>/Ward", names the schema "ward"
// (its last component, in lower case): the folder is where each station
// found its settings, not where the data lives, so stations that reach the
// server with different folders still meet in one schema.
//
// The interface functions keep record_store.h's names inside namespace pg
// and are the driver's table of functions at the end (see driver.h).
//
// A Table holds the scan state both drivers keep (scan_position.h): the
// order, the point the next and previous reads continue from, the current
// and watched record and the read-ahead. Every statement is a single round trip with
// binary parameters and results; writes outside a Batch commit on their
// own, and no statement ever leaves a transaction open between calls.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <mutex>
#include <vector>

#include "common/mutex.h"
#include "store/driver.h"
#include "store/pg_connection.h"
#include "store/pg_layout.h"
#include "store/pg_sql.h"
#include "store/record_store.h"
#include "store/scan_position.h"
#include "store/settings.h"

namespace warden::store::pg {
namespace {

int32_t fail(const Failure& failure) { return set_error(failure.code, failure.driver_code, failure.driver_text); }
int32_t fail_misuse(std::string_view what) { return set_error(kFileSystemError, 0, what); }

// ---- settings

Mutex options_mutex;
Options options GUARDED_BY(options_mutex);

struct Server {
  std::string conninfo;
  int timeout_ms;
};

Server server() {
  MutexLock lock(options_mutex);
  return {options.connection, options.busy_timeout_ms};
}

// ---- names

struct Name {
  std::string schema;
  std::string table;
};

bool split_name(std::string_view full, Name& name) {
  std::string_view file, table;
  if (!split_full_name(full, file, table)) return false;
  const size_t slash = file.find_last_of('/');
  if (slash != std::string_view::npos) file.remove_prefix(slash + 1);
  if (file.empty()) return false;
  name.schema.clear();
  for (char ch : file) name.schema += static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  name.table = std::string(table);
  return true;
}

}  // namespace

// ---- the open table

struct Table : store::Table {
  Connection* connection = nullptr;
  std::string name;
  std::vector<std::string> statements;  // SQL by kind and key, built on first use

  ScanState scan;  // see scan_position.h
  ReadAhead ahead;

  size_t size() const { return def->record_size; }
};

namespace {

Table* as(store::Table* t) { return static_cast<Table*>(t); }
Connection* as(DriverConnection* c) { return static_cast<Connection*>(c); }

// ---- statements and values

const std::string& statement(Table* t, Statement kind, int key) {
  size_t slot = static_cast<size_t>(kind) * (t->def->key_count + 1u) + static_cast<size_t>(key + 1);
  std::string& sql = t->statements[slot];
  if (sql.empty()) sql = statement_sql(*t->def, t->connection->schema, t->name, kind, key);
  return sql;
}

void bind_field(Params& p, const FieldDef& field, const unsigned char* record) {
  const unsigned char* at = record + field.offset;
  switch (field.type) {
    case FieldType::Text:
      p.bytes(at, field.width);
      return;
    case FieldType::Short: {
      int16_t v;
      std::memcpy(&v, at, sizeof v);
      p.int2(v);
      return;
    }
    case FieldType::Long: {
      int32_t v;
      std::memcpy(&v, at, sizeof v);
      p.int4(v);
      return;
    }
  }
}

void bind_key(Params& p, const TableDef& def, int key, const unsigned char* record) {
  if (key == kPhysicalOrder) return;
  const KeyDef& k = def.keys[key];
  for (int i = 0; i < k.field_count; ++i) bind_field(p, def.fields[k.fields[i]], record);
}

void bind_fields(Params& p, const TableDef& def, const unsigned char* record) {
  for (int i = 0; i < def.field_count; ++i) bind_field(p, def.fields[i], record);
}

// Row `row` (recno, fields...) into a record image; a stored value of
// another width than the field's is cut or blank padded.
void read_row(const Result& r, int row, const TableDef& def, unsigned char* image) {
  for (int i = 0; i < def.field_count; ++i) {
    const FieldDef& f = def.fields[i];
    unsigned char* p = image + f.offset;
    const bool null = PQgetisnull(r.get(), row, i + 1);
    switch (f.type) {
      case FieldType::Text: {
        int length = 0;
        const char* bytes = null ? nullptr : r.bytes(row, i + 1, length);
        size_t n = std::min<size_t>(static_cast<size_t>(length), f.width);
        if (n) std::memcpy(p, bytes, n);
        std::memset(p + n, ' ', f.width - n);
        break;
      }
      case FieldType::Short: {
        int16_t v = null ? 0 : r.int2(row, i + 1);
        std::memcpy(p, &v, sizeof v);
        break;
      }
      case FieldType::Long: {
        int32_t v = null ? 0 : r.int4(row, i + 1);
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
    Params p;
    bind_key(p, *t->def, key, record);
    p.int8(exclude);
    Result r;
    if (run(t->connection, statement(t, Statement::Duplicate, key), p, r).code) return -1;
    if (r.rows() > 0) return key;
  }
  return -1;
}

// The key whose index the server named in a unique violation.
int key_of_index(const Table* t, const std::string& index) {
  for (int key = 0; key < t->def->key_count; ++key)
    if (index == t->def->keys[key].name) return key;
  return -1;
}

// A connection held for the length of one call.
struct HeldConnection {
  Connection* connection = nullptr;
  ~HeldConnection() { release(connection); }
  HeldConnection(Connection* held = nullptr) : connection(held) {}
  HeldConnection(HeldConnection&& other) noexcept : connection(other.connection) { other.connection = nullptr; }
  HeldConnection(const HeldConnection&) = delete;
  HeldConnection& operator=(const HeldConnection&) = delete;
};

HeldConnection connect(std::string_view full_name, Name& name, const std::string* conninfo = nullptr) {
  if (!split_name(full_name, name)) {
    set_error(kFileNotFound);
    return {};
  }
  Server s = server();
  if (conninfo) s.conninfo = *conninfo;
  // Refused before libpq sees it: connecting with it would make the
  // password in a shared file work. Answered as a connection that failed.
  if (const std::string refusal = connection_password_refusal(s.conninfo); !refusal.empty()) {
    fail(Failure{kFileSystemError, sqlstate_code("08001"), refusal + " (SQLSTATE 08001)", "08001"});
    return {};
  }
  Failure failure;
  HeldConnection held{acquire(s.conninfo, name.schema, s.timeout_ms, failure)};
  if (!held.connection) fail(failure);
  return held;
}

// A write transaction of its own for a change of several statements (DDL),
// rolled back unless committed; a savepoint inside a Batch.
class WriteScope {
 public:
  explicit WriteScope(Connection* c) : c_(c) {}
  ~WriteScope() {
    if (open_) exec(c_, nested_ ? "ROLLBACK TO warden_write; RELEASE warden_write" : "ROLLBACK");
  }
  WriteScope(const WriteScope&) = delete;
  WriteScope& operator=(const WriteScope&) = delete;
  Failure begin() {
    nested_ = c_->batch_depth > 0;
    Failure f = begin_write(c_);
    open_ = f.code == 0;
    return f;
  }
  Failure commit() {
    Failure f = exec(c_, nested_ ? "RELEASE warden_write" : "COMMIT");
    if (f.code == 0) open_ = false;
    return f;
  }

 private:
  Connection* c_;
  bool open_ = false;
  bool nested_ = false;
};

int32_t read_scan(Table* t, bool forward, void* record) {
  ScanState& s = t->scan;
  ReadAhead& ahead = t->ahead;
  if (take_ahead(s, ahead, forward, t->connection->changes, record)) return succeed();
  const int limit = begin_fetch(ahead, forward);
  Params p;
  if (!s.from_ends) {
    bind_key(p, *t->def, s.order, s.point.data());
    p.int8(scan_bound(s, forward));
  }
  p.int8(limit);
  Result r;
  if (Failure f = run(t->connection, statement(t, scan_statement(s, forward), s.order), p, r); f.code) return fail(f);
  const int rows = r.rows();
  if (rows == 0) return set_error(kRecordNotAvailable);
  read_row(r, 0, *t->def, s.current_image.data());
  for (int row = 1; row < rows; ++row) read_row(r, row, *t->def, keep_ahead(ahead, r.int8(row, 0), t->size()));
  end_fetch(s, ahead, forward, t->connection->changes, r.int8(0, 0), record);
  return succeed();
}

// Runs statement `kind`, whose one parameter is `number`: 0, or 90 with the error set.
int32_t run_on_number(Table* t, Statement kind, int64_t number, Result& r) {
  Params p;
  p.int8(number);
  if (Failure f = run(t->connection, statement(t, kind, kPhysicalOrder), p, r); f.code) return fail(f);
  return kNoError;
}

// Reads record `number` into current_image: 0, 35 or 90.
int32_t read_number(Table* t, int64_t number) {
  Result r;
  if (int32_t code = run_on_number(t, Statement::ByNumber, number, r)) return code;
  if (r.rows() == 0) return set_error(kRecordNotFound);
  read_row(r, 0, *t->def, t->scan.current_image.data());
  return kNoError;
}

// After an update that changed no row: 89 when the record is gone or (when
// watched) no longer holds the bytes read, else 40 for the key it would
// collide on.
int32_t explain_refused_update(Table* t, const unsigned char* record, bool watched) {
  Result r;
  if (int32_t code = run_on_number(t, Statement::ByNumber, t->scan.current, r)) return code;
  if (r.rows() == 0) return set_error(kRecordChanged);
  if (watched) {
    std::vector<unsigned char> stored(t->size(), 0);
    read_row(r, 0, *t->def, stored.data());
    // Compare field by field: padding bytes between members do not count.
    for (int i = 0; i < t->def->field_count; ++i) {
      const FieldDef& f = t->def->fields[i];
      const size_t width = f.type == FieldType::Text ? f.width : f.type == FieldType::Short ? 2 : 4;
      if (std::memcmp(stored.data() + f.offset, t->scan.watched_image.data() + f.offset, width) != 0)
        return set_error(kRecordChanged);
    }
  }
  t->scan.colliding = find_collision(t, record, t->scan.current);
  return set_error(t->scan.colliding >= 0 ? kDuplicateKey : kRecordChanged);
}

}  // namespace

// ---- the interface

void configure(const Options& o) {
  MutexLock lock(options_mutex);
  options = o;
}

int32_t open(store::Table*& table, const TableDef& def, std::string_view full_name, const std::string* conninfo) {
  Name name;
  HeldConnection held = connect(full_name, name, conninfo);
  if (!held.connection) return error_code();
  if (Failure f = check_layout(held.connection, def, name.table); f.code) return fail(f);
  auto* t = new Table;
  t->driver = &postgresql_driver();
  t->def = &def;
  t->connection = held.connection;
  held.connection = nullptr;
  t->name = name.table;
  t->statements.assign(static_cast<size_t>(kStatementKinds) * (def.key_count + 1u), std::string());
  t->scan = start_scan(def);
  table = t;
  return succeed();
}

int32_t create(const TableDef& def, std::string_view full_name, const std::string* conninfo) {
  Name name;
  HeldConnection held = connect(full_name, name, conninfo);
  if (!held.connection) return error_code();
  Connection* c = held.connection;
  WriteScope scope(c);
  if (Failure f = scope.begin(); f.code) return fail(f);
  // No IF NOT EXISTS for the table: an existing one fails here and the
  // rollback leaves it as it was.
  if (Failure f = exec(c, "CREATE SCHEMA IF NOT EXISTS " + quoted(name.schema)); f.code) return fail(f);
  if (Failure f = exec(c, create_table_sql(def, name.schema, name.table)); f.code) return fail(f);
  for (int key = 0; key < def.key_count; ++key)
    if (Failure f = exec(c, create_index_sql(def, name.schema, name.table, key)); f.code) return fail(f);
  if (Failure f = scope.commit(); f.code) return fail(f);
  return succeed();
}

void close(store::Table* table) {
  Table* t = as(table);
  release(t->connection);
  delete t;
}

int32_t rebuild_keys(const TableDef& def, std::string_view full_name) {
  Name name;
  HeldConnection held = connect(full_name, name);
  if (!held.connection) return error_code();
  Connection* c = held.connection;
  if (Failure f = check_columns(c, def, name.table); f.code) return fail(f);
  WriteScope scope(c);
  if (Failure f = scope.begin(); f.code) return fail(f);
  for (int key = 0; key < def.key_count; ++key) {
    Failure failure;
    KeyState state = key_state(c, def, name.table, key, failure);
    if (failure.code) return fail(failure);
    if (state == KeyState::Wrong) {
      if (Failure f = exec(c, "DROP INDEX " + qualified(name.schema, def.keys[key].name)); f.code) return fail(f);
    }
    if (state != KeyState::Sound) {
      Failure f = exec(c, create_index_sql(def, name.schema, name.table, key));
      if (f.code == kDuplicateKey) return set_error(kDuplicateKey);
      if (f.code) return fail(f);
    }
  }
  if (Failure f = exec(c, "REINDEX TABLE " + qualified(name.schema, name.table)); f.code) return fail(f);
  if (Failure f = scope.commit(); f.code) return fail(f);
  return succeed();
}

int32_t check_file(std::string_view full_name, std::vector<std::string>& problems) {
  problems.clear();
  Name name;
  HeldConnection held = connect(full_name, name);
  if (!held.connection) return error_code();
  if (Failure f = check_schema(held.connection, problems); f.code) return fail(f);
  return succeed();
}

// The one number statement `kind` (no parameters) selects, 0 when it
// selects no row; -1 with the error set on failure.
int64_t select_number(Table* t, Statement kind) {
  Params p;
  Result r;
  if (Failure f = run(t->connection, statement(t, kind, kPhysicalOrder), p, r); f.code) return fail(f), -1;
  succeed();
  return r.rows() == 1 ? r.int8(0, 0) : 0;
}

int32_t count(store::Table* t) { return static_cast<int32_t>(select_number(as(t), Statement::Count)); }

int32_t get(store::Table* table, int key, void* record) {
  Table* t = as(table);
  if (!is_key(*t->def, key)) return fail_misuse("invalid key number");
  Params p;
  bind_key(p, *t->def, key, static_cast<const unsigned char*>(record));
  Result r;
  if (Failure f = run(t->connection, statement(t, Statement::Get, key), p, r); f.code) return fail(f);
  if (r.rows() == 0) return set_error(kRecordNotFound);
  read_row(r, 0, *t->def, t->scan.current_image.data());
  take_read(t->scan, t->ahead, key, r.int8(0, 0), record);
  return succeed();
}

int32_t get_by_number(store::Table* table, int64_t record_number, void* record) {
  Table* t = as(table);
  if (int32_t code = read_number(t, record_number)) return code;
  take_read(t->scan, t->ahead, t->scan.order, record_number, record);
  return succeed();
}

int32_t reget(store::Table* table, const Position& position, void* record) {
  Table* t = as(table);
  Token token;
  if (int32_t code = read_token(*t->def, position, token)) return code;
  if (int32_t code = read_number(t, token.number)) return code;
  take_watched(t->scan, t->ahead, token, record);
  return succeed();
}

namespace {

// The outcome of a write statement that ran as `f`, the server naming in
// `index` the index of a unique violation: 0 (the write counted as one
// through this connection), 40 with the colliding key noted, or 90.
int32_t finish_write(Table* t, const Failure& f, const std::string& index) {
  t->scan.colliding = -1;
  if (f.code == kDuplicateKey) {
    // A violation the statement's own checks could not see: another
    // station stored the same key at the same moment.
    t->scan.colliding = key_of_index(t, index);
    return set_error(kDuplicateKey);
  }
  if (f.code) return fail(f);
  ++t->connection->changes;
  return kNoError;
}

// Runs an insert of `bytes` (its parameters in `p`); on success the record
// is current with the number the statement returned. 40 when a unique key
// (or a number given) is taken: the server names the index, or the insert
// stored nothing.
int32_t insert(Table* t, Statement kind, const Params& p, const unsigned char* bytes) {
  t->ahead.drop();
  Result r;
  std::string index;
  Failure f = run(t->connection, statement(t, kind, kPhysicalOrder), p, r, &index);
  if (int32_t code = finish_write(t, f, index)) return code;
  if (r.rows() == 0) {
    t->scan.colliding = find_collision(t, bytes, 0);
    return set_error(kDuplicateKey);
  }
  take_added(t->scan, r.int8(0, 0), bytes);
  return succeed();
}

}  // namespace

int32_t add(store::Table* table, const void* record) {
  Table* t = as(table);
  auto* bytes = static_cast<const unsigned char*>(record);
  Params p;
  bind_fields(p, *t->def, bytes);
  return insert(t, Statement::Insert, p, bytes);
}

int64_t last_number(store::Table* t) { return select_number(as(t), Statement::LastNumber); }

namespace {

// Holds off the table's adds until the transaction ends: a check and a set
// in one statement are not enough, since another session's add can draw a
// number between them, and the set would then move the identity back below it.
Failure hold_off_adds(Table* t) { return exec(t->connection, lock_numbers_sql(t->connection->schema, t->name)); }

int32_t raise_numbers(Table* t, int64_t number) {
  Result r;
  return run_on_number(t, Statement::KeepNumbers, number, r);
}

}  // namespace

int32_t keep_numbers_through(store::Table* table, int64_t number) {
  Table* t = as(table);
  WriteScope scope(t->connection);
  if (Failure f = scope.begin(); f.code) return fail(f);
  if (Failure f = hold_off_adds(t); f.code) return fail(f);
  if (int32_t code = raise_numbers(t, number)) return code;
  if (Failure f = scope.commit(); f.code) return fail(f);
  return succeed();
}

int32_t add_numbered(store::Table* table, int64_t number, const void* record) {
  Table* t = as(table);
  auto* bytes = static_cast<const unsigned char*>(record);
  Params p;
  p.int8(number);
  bind_fields(p, *t->def, bytes);
  WriteScope scope(t->connection);
  if (Failure f = scope.begin(); f.code) return fail(f);
  if (Failure f = hold_off_adds(t); f.code) return fail(f);
  if (int32_t code = insert(t, Statement::InsertNumbered, p, bytes)) return code;
  // The identity goes on above the number given, as after an add().
  int32_t code = raise_numbers(t, number);
  if (code == 0) {
    if (Failure f = scope.commit(); f.code) code = fail(f);
  }
  if (code) {
    t->scan.current = 0;  // the record was not stored after all
    return code;
  }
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
  Params p;
  bind_fields(p, *t->def, bytes);
  p.int8(s.current);
  if (watched) bind_fields(p, *t->def, s.watched_image.data());
  Result r;
  std::string index;
  Failure f = run(t->connection, statement(t, watched ? Statement::UpdateIf : Statement::Update, kPhysicalOrder),
                  p, r, &index);
  if (int32_t code = finish_write(t, f, index)) return code;
  if (r.rows() == 0) return explain_refused_update(t, bytes, watched);
  take_put(s, bytes);
  return succeed();
}

int32_t erase(store::Table* table) {
  Table* t = as(table);
  ScanState& s = t->scan;
  if (!s.current) return set_error(kRecordNotAvailable);
  t->ahead.drop();
  const bool watched = watching(s);
  Params p;
  p.int8(s.current);
  if (watched) bind_fields(p, *t->def, s.watched_image.data());
  Result r;
  Failure f = run(t->connection, statement(t, watched ? Statement::DeleteIf : Statement::Delete, kPhysicalOrder),
                  p, r);
  if (int32_t code = finish_write(t, f, {})) return code;
  if (r.rows() == 0) return set_error(kRecordChanged);
  take_erased(s);
  return succeed();
}

bool duplicate(store::Table* table, int key, const void* record) {
  Table* t = as(table);
  if (!is_key(*t->def, key) || !t->def->keys[key].unique) return succeed(), false;
  Params p;
  bind_key(p, *t->def, key, static_cast<const unsigned char*>(record));
  p.int8(t->scan.current);
  Result r;
  if (Failure f = run(t->connection, statement(t, Statement::Duplicate, key), p, r); f.code) return fail(f), false;
  succeed();
  return r.rows() > 0;
}

// ---- copies of records and relations

// The server keeps no copies of records: its key indexes serve each order
// without them, so none is ever missing.
int32_t keys_without_records(store::Table*, std::vector<int>&) { return succeed(); }

namespace {

// The related records' values of `other_field` (only where `nonzero` is
// not 0, when given), with the `same` values as parameters, for a relation
// the dispatcher found sound. Never NULL, so NOT IN stays two-valued.
std::string related_values(Table* t, const Relation& r, int nonzero, Params& p) {
  const Table* other = static_cast<const Table*>(r.other);
  const int first = p.size() + 1;
  const auto* pattern = static_cast<const unsigned char*>(r.pattern);
  for (int f : r.same) bind_field(p, other->def->fields[f], pattern);
  return sql::related_values(kDialect, *other->def, qualified(t->connection->schema, other->name), r.other_field,
                             r.same, nonzero, first);
}

}  // namespace

int32_t count_related(store::Table* table, const Relation& relation, int nonzero, RelationCount& counts) {
  Table* t = as(table);
  Params p;
  const std::string granting = related_values(t, relation, nonzero, p);
  const std::string any = related_values(t, relation, -1, p);
  const std::string text =
      sql::count_related_text(*t->def, qualified(t->connection->schema, t->name), relation.field, granting, any);
  Result r;
  if (Failure f = run(t->connection, text, p, r); f.code) return fail(f);
  if (r.rows() == 1) counts = {r.int8(0, 0), r.int8(0, 1)};
  return succeed();
}

int32_t unrelated_values(store::Table* table, const Relation& relation, std::vector<std::pair<int64_t, int64_t>>& values) {
  Table* t = as(table);
  Params p;
  const std::string any = related_values(t, relation, -1, p);
  const std::string text =
      sql::unrelated_values_text(*t->def, qualified(t->connection->schema, t->name), relation.field, any, "::int8");
  Result r;
  if (Failure f = run(t->connection, text, p, r); f.code) return fail(f);
  for (int row = 0; row < r.rows(); ++row) values.emplace_back(r.int8(row, 0), r.int8(row, 1));
  return succeed();
}

// ---- read scopes: one snapshot for the reads of one operation

DriverConnection* read_begin(store::Table* t) {
  Connection* c = as(t)->connection;
  if (c->batch_depth > 0 || c->reading) return nullptr;
  if (exec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY").code) return nullptr;
  c->reading = true;
  retain(c);
  return c;
}

void read_end(DriverConnection* connection) {
  Connection* c = as(connection);
  c->reading = false;
  if (PQstatus(c->conn) == CONNECTION_OK) exec(c, "COMMIT");
  release(c);
}

// ---- Batch: one server transaction holding the schema's write lock

DriverConnection* batch_begin(store::Table* table) {
  Connection* c = as(table)->connection;
  if (c->batch_depth == 0) {
    if (Failure f = begin_write(c); f.code) {
      fail(f);
      return nullptr;
    }
    c->doomed = false;
  }
  ++c->batch_depth;
  retain(c);
  return c;
}

void batch_abandon(DriverConnection* connection) {
  Connection* c = as(connection);
  c->doomed = true;
  if (--c->batch_depth == 0) {
    if (PQstatus(c->conn) == CONNECTION_OK) exec(c, "ROLLBACK");
    c->doomed = false;
  }
  release(c);
}

int32_t batch_commit(DriverConnection* connection) {
  Connection* c = as(connection);
  int32_t code = kNoError;
  if (--c->batch_depth == 0) {
    const bool lost = PQstatus(c->conn) != CONNECTION_OK;
    if (c->doomed || lost || PQtransactionStatus(c->conn) != PQTRANS_INTRANS) {
      // Given up, a call inside failed, or cut off with the connection:
      // the whole transaction goes.
      c->doomed = false;
      if (!lost) exec(c, "ROLLBACK");
      code = set_error(kFileSystemError, sqlstate_code(lost ? "08006" : "40000"),
                       lost ? "the connection to the server was lost; the transaction was rolled back"
                            : "the transaction was rolled back");
    } else if (Failure f = exec(c, "COMMIT"); f.code) {
      code = fail(f);
      if (PQstatus(c->conn) == CONNECTION_OK && PQtransactionStatus(c->conn) != PQTRANS_IDLE) exec(c, "ROLLBACK");
    }
  }
  release(c);
  return code;
}

// ---- what both drivers keep alike (scan_position.h)

int32_t set(store::Table* t, int key, const void* record) {
  return set_on_key(*t->def, as(t)->scan, as(t)->ahead, key, record);
}
int32_t set_start(store::Table* t, int key) { return set_at_start(*t->def, as(t)->scan, as(t)->ahead, key); }
int32_t next(store::Table* t, void* record) { return read_scan(as(t), true, record); }
int32_t previous(store::Table* t, void* record) { return read_scan(as(t), false, record); }
int64_t record_number(store::Table* t) { return as(t)->scan.current; }
Position position(store::Table* t) { return make_token(*t->def, as(t)->scan); }
int32_t reset(store::Table* t, const Position& token) {
  return reset_to_token(*t->def, as(t)->scan, as(t)->ahead, token);
}
int colliding_key(store::Table* t) { return as(t)->scan.colliding; }
int32_t command(store::Table* t, std::string_view text) { return run_command(as(t)->ahead, text); }
Cursor save_cursor(store::Table* t) { return save_scan(t, as(t)->scan); }
void restore_cursor(store::Table* t, const Cursor& cursor) { restore_scan(as(t)->scan, as(t)->ahead, cursor); }

// The server has no counter a station could read without asking it, and
// asking costs what the read itself costs: every check reads.
ChangeStamp change_stamp(store::Table*) { return {}; }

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
    .rolled_back_code = sqlstate_code("40000"),  // transaction_rollback
};

}  // namespace warden::store::pg

namespace warden::store {

std::string server_schema(std::string_view full_name) {
  pg::Name name;
  return pg::split_name(full_name, name) ? name.schema : std::string();
}

// A constant table of functions: nothing to destroy while a host's own
// static objects may still close tables at exit.
const Driver& postgresql_driver() { return pg::methods; }

}  // namespace warden::store
