// The record store's entry points: each call of record_store.h goes to the
// driver of its handle, or, for calls that take a name, to the driver the
// settings chose. Also what the drivers share: the calling thread's last
// error and its texts, clearing a record, cursors, batches and read scopes.
#include <array>
#include <cstring>
#include <exception>
#include <mutex>

#include "common/mutex.h"
#include "store/driver.h"
#include "store/record_store.h"

namespace warden::store {
namespace {

struct LastError {
  int32_t code = 0;
  int32_t driver_code = 0;
  std::string driver_text;
};
thread_local LastError last_error;  // per thread: each reads its own calls' error

Mutex options_mutex;
DriverKind chosen GUARDED_BY(options_mutex) = DriverKind::SQLite;

const Driver& configured_driver() {
  MutexLock lock(options_mutex);
  return chosen == DriverKind::PostgreSQL ? postgresql_driver() : sqlite_driver();
}

// Every driver, for the calls that concern them all.
const std::array<const Driver*, 2>& every_driver() {
  static const std::array<const Driver*, 2> drivers{&sqlite_driver(), &postgresql_driver()};
  return drivers;
}

}  // namespace

bool split_full_name(std::string_view full, std::string_view& file, std::string_view& table) {
  while (!full.empty() && (full.back() == ' ' || full.back() == '\0')) full.remove_suffix(1);
  const size_t sep = full.find("\\!");
  if (sep == std::string_view::npos || sep + 2 == full.size()) return false;
  file = full.substr(0, sep);
  table = full.substr(sep + 2);
  return true;
}

int32_t set_error(int32_t code, int32_t driver_code, std::string_view driver_text) {
  last_error.code = code;
  last_error.driver_code = driver_code;
  last_error.driver_text.assign(driver_text);
  return code;
}

void configure(const Options& options) {
  {
    MutexLock lock(options_mutex);
    chosen = options.driver;
  }
  for (const Driver* d : every_driver()) d->configure(options);
}

int32_t open(Table*& table, const TableDef& def, std::string_view full_name, uint8_t access_mode) {
  (void)access_mode;  // read and write, deny none: the only mode there is
  if (table) return set_error(kFileAlreadyOpen);
  return configured_driver().open(table, def, full_name);
}

int32_t create(const TableDef& def, std::string_view full_name) {
  return configured_driver().create(def, full_name);
}

namespace {
const Driver& driver_of(const Place& place) {
  return place.driver == DriverKind::PostgreSQL ? postgresql_driver() : sqlite_driver();
}
}  // namespace

int32_t open_at(Table*& table, const TableDef& def, std::string_view full_name, const Place& place) {
  if (table) return set_error(kFileAlreadyOpen);
  return driver_of(place).open(table, def, full_name, &place.connection);
}

int32_t create_at(const TableDef& def, std::string_view full_name, const Place& place) {
  return driver_of(place).create(def, full_name, &place.connection);
}

void close(Table*& table) {
  if (!table) return;
  table->driver->close(table);
  table = nullptr;
}

int32_t rebuild_keys(const TableDef& def, std::string_view full_name) {
  return configured_driver().rebuild_keys(def, full_name);
}

int32_t check_file(std::string_view full_name, std::vector<std::string>& problems) {
  return configured_driver().check_file(full_name, problems);
}

int32_t count(Table* t) {
  if (!t) return set_error(kFileNotOpen), -1;
  return t->driver->count(t);
}

void clear(const TableDef& def, void* record) {
  auto* bytes = static_cast<unsigned char*>(record);
  std::memset(bytes, 0, def.record_size);
  for (int i = 0; i < def.field_count; ++i)
    if (def.fields[i].type == FieldType::Text)
      std::memset(bytes + def.fields[i].offset, ' ', def.fields[i].width);
}

int32_t get(Table* t, int key, void* record) {
  return t ? t->driver->get(t, key, record) : set_error(kFileNotOpen);
}

int32_t get_by_number(Table* t, int64_t number, void* record) {
  return t ? t->driver->get_by_number(t, number, record) : set_error(kFileNotOpen);
}

int32_t set(Table* t, int key, const void* record) {
  return t ? t->driver->set(t, key, record) : set_error(kFileNotOpen);
}

int32_t set_start(Table* t, int key) {
  return t ? t->driver->set_start(t, key) : set_error(kFileNotOpen);
}

int32_t next(Table* t, void* record) { return t ? t->driver->next(t, record) : set_error(kFileNotOpen); }

int32_t previous(Table* t, void* record) {
  return t ? t->driver->previous(t, record) : set_error(kFileNotOpen);
}

int64_t record_number(Table* t) { return t ? t->driver->record_number(t) : 0; }

Position position(Table* t) {
  if (!t) return set_error(kFileNotOpen), Position{};
  return t->driver->position(t);
}

int32_t reset(Table* t, const Position& token) {
  return t ? t->driver->reset(t, token) : set_error(kFileNotOpen);
}

int32_t reget(Table* t, const Position& token, void* record) {
  return t ? t->driver->reget(t, token, record) : set_error(kFileNotOpen);
}

int32_t add(Table* t, const void* record) { return t ? t->driver->add(t, record) : set_error(kFileNotOpen); }

int64_t last_number(Table* t) {
  if (!t) return set_error(kFileNotOpen), -1;
  return t->driver->last_number(t);
}

int32_t add_numbered(Table* t, int64_t number, const void* record) {
  if (!t) return set_error(kFileNotOpen);
  if (number <= 0) return set_error(kFileSystemError, 0, "invalid record number");
  return t->driver->add_numbered(t, number, record);
}

int32_t keep_numbers_through(Table* t, int64_t number) {
  return t ? t->driver->keep_numbers_through(t, number) : set_error(kFileNotOpen);
}

int32_t put(Table* t, const void* record) { return t ? t->driver->put(t, record) : set_error(kFileNotOpen); }

int32_t erase(Table* t) { return t ? t->driver->erase(t) : set_error(kFileNotOpen); }

bool duplicate(Table* t, int key, const void* record) {
  if (!t) return set_error(kFileNotOpen), false;
  return t->driver->duplicate(t, key, record);
}

int colliding_key(Table* t) { return t ? t->driver->colliding_key(t) : -1; }

int32_t command(Table* t, std::string_view text) {
  return t ? t->driver->command(t, text) : set_error(kFileNotOpen);
}

int32_t error_code() { return last_error.code; }

std::string error_text() {
  switch (last_error.code) {
    case kNoError: return "No Error";
    case kFileNotFound: return "File Not Found";
    case kAccessDenied: return "Access Denied";
    case kRecordNotAvailable: return "Record Not Available";
    case kRecordNotFound: return "Record Not Found";
    case kFileNotOpen: return "File Not Open";
    case kDuplicateKey: return "Creates Duplicate Key";
    case kKeysMustBeRebuilt: return "Keys Must Be Rebuilt";
    case kInvalidRecordDeclaration: return "Invalid Record Declaration";
    case kFileAlreadyOpen: return "File Already Open";
    case kRecordChanged: return "Record Changed By Another Station";
    case kFileSystemError: return "File System Error";
  }
  return "Error " + std::to_string(last_error.code);
}

int32_t driver_code() { return last_error.code == kFileSystemError ? last_error.driver_code : 0; }

std::string driver_text() {
  return last_error.code == kFileSystemError ? last_error.driver_text : std::string();
}

// ---- cursors

Cursor save_cursor(Table* t) { return t ? t->driver->save_cursor(t) : nullptr; }

void restore_cursor(Table* t, const Cursor& saved) {
  if (!t || !saved || saved->table != t) return;
  t->driver->restore_cursor(t, saved);
}

// ---- copies of records and relations

int32_t keys_without_records(Table* t, std::vector<int>& keys) {
  keys.clear();
  return t ? t->driver->keys_without_records(t, keys) : set_error(kFileNotOpen);
}

int32_t count_related(Table* t, const Relation& relation, int nonzero, RelationCount& counts) {
  counts = {};
  return t ? t->driver->count_related(t, relation, nonzero, counts) : set_error(kFileNotOpen);
}

int32_t unrelated_values(Table* t, const Relation& relation, std::vector<std::pair<int64_t, int64_t>>& values) {
  values.clear();
  return t ? t->driver->unrelated_values(t, relation, values) : set_error(kFileNotOpen);
}

// ---- change stamps

ChangeStamp change_stamp(Table* t) { return t ? t->driver->change_stamp(t) : ChangeStamp{}; }

// ---- read scopes

ReadScope::ReadScope(Table* table) {
  if (table) connection_ = table->driver->read_begin(table);
}

ReadScope::~ReadScope() {
  auto* c = static_cast<DriverConnection*>(connection_);
  if (c) c->driver->read_end(c);
}

// ---- call deadlines

CallDeadline::CallDeadline() {
  for (const Driver* d : every_driver()) d->begin_deadline();
}

CallDeadline::~CallDeadline() {
  for (const Driver* d : every_driver()) d->end_deadline();
}

long lock_waits() {
  long waits = 0;
  for (const Driver* d : every_driver()) waits += d->lock_waits();
  return waits;
}

// ---- Batch

Batch::Batch(Table* table) {
  if (!table) {
    set_error(kFileNotOpen);
    return;
  }
  connection_ = table->driver->batch_begin(table);
  exceptions_ = std::uncaught_exceptions();
}

Batch::~Batch() {
  auto* c = static_cast<DriverConnection*>(connection_);
  if (!c || std::uncaught_exceptions() <= exceptions_) {
    commit();
    return;
  }
  // Unwinding: nothing of the operation may land half done.
  connection_ = nullptr;
  c->driver->batch_abandon(c);
}

void Batch::rollback() {
  auto* c = static_cast<DriverConnection*>(connection_);
  if (!c) return;
  connection_ = nullptr;
  c->driver->batch_abandon(c);
}

int32_t Batch::commit() {
  auto* c = static_cast<DriverConnection*>(connection_);
  if (!c) return kNoError;
  connection_ = nullptr;
  return c->driver->batch_commit(c);
}

}  // namespace warden::store
