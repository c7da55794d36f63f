// The record store's entry points: each call of record_store.h goes to the
// driver of its handle, or, for calls that take a name, to the driver the
// settings chose. Also what the drivers share: the calling thread's last
// error and its texts, its call deadline, clearing a record, the check of a
// relation, cursors, read scopes, and batches with the rule that a failure
// inside one undoes all of it.
#include <algorithm>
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

// ---- the batch rule (see Batch)

// The connection of `t` when a Batch holds its transaction.
DriverConnection* in_batch(Table* t) {
  DriverConnection* c = t->driver->connection(t);
  return c->batch_depth > 0 ? c : nullptr;
}

int32_t fail_rolled_back(const Driver& driver) {
  return set_error(kFileSystemError, driver.rolled_back_code, "the transaction was rolled back");
}

// Before a call that reads or writes the file: 37 for a null table, 90 in a
// doomed batch, else 0.
int32_t refusal(Table* t) {
  if (!t) return set_error(kFileNotOpen);
  const DriverConnection* c = in_batch(t);
  return c && c->doomed ? fail_rolled_back(*t->driver) : kNoError;
}

// After such a call: a failure of the file or server itself (90 with the
// driver's own code) dooms the batch the call ran in. Passes `result` on.
template <typename Result>
Result judged(Table* t, Result result) {
  if (last_error.code == kFileSystemError && last_error.driver_code != 0)
    if (DriverConnection* c = in_batch(t)) c->doomed = true;
  return result;
}

// ---- relations

bool number_field(const TableDef& def, int field) {
  return field >= 0 && field < def.field_count && def.fields[field].type != FieldType::Text;
}

// Whether `r` makes sense on `t` (see Relation): `other` a table of the same
// file on the same driver, a pattern, and number fields throughout, the
// `nonzero` field too unless it is -1.
bool sound_relation(Table* t, const Relation& r, int nonzero) {
  Table* other = r.other;
  if (!other || other->driver != t->driver || t->driver->connection(t) != other->driver->connection(other) ||
      !r.pattern)
    return false;
  return number_field(*t->def, r.field) && number_field(*other->def, r.other_field) &&
         (nonzero == -1 || number_field(*other->def, nonzero)) &&
         std::all_of(r.same.begin(), r.same.end(), [&](int f) { return number_field(*other->def, f); });
}

int32_t fail_relation() { return set_error(kFileSystemError, 0, "invalid relation"); }

// ---- the calling thread's call deadline

struct CallClock {
  int depth = 0;         // CallDeadline objects alive
  bool started = false;  // the call's first lock wait has begun
  LockClock::time_point deadline;
  long waits = 0;        // statements that waited, ever
  uint64_t serial = 0;   // calls begun on this thread, ever
};
thread_local CallClock call_clock;  // per thread: each thread's calls keep their own deadline

}  // namespace

bool in_call() { return call_clock.depth > 0; }

std::optional<LockClock::time_point> call_deadline() {
  if (!in_call() || !call_clock.started) return std::nullopt;
  return call_clock.deadline;
}

LockClock::time_point lock_wait_deadline(LockClock::time_point started, std::chrono::milliseconds timeout) {
  if (!in_call()) return started + timeout;
  if (!call_clock.started) {
    call_clock.deadline = started + timeout;
    call_clock.started = true;
  }
  return call_clock.deadline;
}

void count_lock_wait() { ++call_clock.waits; }

uint64_t call_serial() { return in_call() ? call_clock.serial : 0; }

bool split_full_name(std::string_view full, std::string_view& file, std::string_view& table) {
  while (!full.empty() && (full.back() == ' ' || full.back() == '\0')) full.remove_suffix(1);
  // The last mark: the table's name holds none, the folder may.
  const size_t sep = full.rfind("\\!");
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
  return configured_driver().open(table, def, full_name, nullptr);
}

int32_t create(const TableDef& def, std::string_view full_name) {
  return configured_driver().create(def, full_name, nullptr);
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
  if (refusal(t)) return -1;
  return judged(t, t->driver->count(t));
}

void clear(const TableDef& def, void* record) {
  auto* bytes = static_cast<unsigned char*>(record);
  std::memset(bytes, 0, def.record_size);
  for (int i = 0; i < def.field_count; ++i)
    if (def.fields[i].type == FieldType::Text)
      std::memset(bytes + def.fields[i].offset, ' ', def.fields[i].width);
}

int32_t get(Table* t, int key, void* record) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->get(t, key, record));
}

int32_t get_by_number(Table* t, int64_t number, void* record) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->get_by_number(t, number, record));
}

int32_t set(Table* t, int key, const void* record) {
  return t ? t->driver->set(t, key, record) : set_error(kFileNotOpen);
}

int32_t set_start(Table* t, int key) {
  return t ? t->driver->set_start(t, key) : set_error(kFileNotOpen);
}

int32_t next(Table* t, void* record) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->next(t, record));
}

int32_t previous(Table* t, void* record) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->previous(t, record));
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
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->reget(t, token, record));
}

int32_t add(Table* t, const void* record) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->add(t, record));
}

int64_t last_number(Table* t) {
  if (refusal(t)) return -1;
  return judged(t, t->driver->last_number(t));
}

int32_t add_numbered(Table* t, int64_t number, const void* record) {
  if (int32_t code = refusal(t)) return code;
  if (number <= 0) return set_error(kFileSystemError, 0, "invalid record number");
  return judged(t, t->driver->add_numbered(t, number, record));
}

int32_t keep_numbers_through(Table* t, int64_t number) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->keep_numbers_through(t, number));
}

int32_t put(Table* t, const void* record) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->put(t, record));
}

int32_t erase(Table* t) {
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->erase(t));
}

bool duplicate(Table* t, int key, const void* record) {
  if (refusal(t)) return false;
  return judged(t, t->driver->duplicate(t, key, record));
}

int colliding_key(Table* t) { return t ? t->driver->colliding_key(t) : -1; }

int32_t command(Table* t, std::string_view text) {
  return t ? t->driver->command(t, text) : set_error(kFileNotOpen);
}

int32_t error_code() { return last_error.code; }

bool server_unreachable() {
  if (last_error.code != kFileSystemError) return false;
  // The server's packing of its SQLSTATE (six bits a character from '0');
  // the data file driver's codes are SQLite's, below 2^16, and none of
  // them unpacks to these.
  char state[6] = {};
  for (int i = 0; i < 5; ++i) state[i] = static_cast<char>('0' + ((last_error.driver_code >> (6 * i)) & 0x3F));
  const std::string_view s(state, 5);
  return s.substr(0, 2) == "08" || s == "57P01" || s == "57P02" || s == "57P03" || s == "57P05";
}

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
  if (int32_t code = refusal(t)) return code;
  return judged(t, t->driver->keys_without_records(t, keys));
}

int32_t count_related(Table* t, const Relation& relation, int nonzero, RelationCount& counts) {
  counts = {};
  if (int32_t code = refusal(t)) return code;
  if (nonzero < 0 || !sound_relation(t, relation, nonzero)) return fail_relation();
  return judged(t, t->driver->count_related(t, relation, nonzero, counts));
}

int32_t unrelated_values(Table* t, const Relation& relation, std::vector<std::pair<int64_t, int64_t>>& values) {
  values.clear();
  if (int32_t code = refusal(t)) return code;
  if (!sound_relation(t, relation, -1)) return fail_relation();
  return judged(t, t->driver->unrelated_values(t, relation, values));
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
  if (call_clock.depth++ == 0) {
    call_clock.started = false;
    ++call_clock.serial;
  }
}

CallDeadline::~CallDeadline() {
  if (call_clock.depth > 0) --call_clock.depth;
}

long lock_waits() { return call_clock.waits; }

// ---- Batch

Batch::Batch(Table* table) {
  if (refusal(table)) return;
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
