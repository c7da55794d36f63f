// The drivers behind record_store.h: the interface each one implements, the
// base of their table handles, connections and saved cursors, and the
// calling thread's last error that all of them set.
//
// Separate from record_store.h because only the store's own files see it:
// record_store.cpp picks the driver (a handle's own, or the configured one
// for calls that take a name) and forwards every call; the system above
// the store never learns which driver answers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/record_store.h"

namespace warden::store {

class Driver;

// What every driver's table handle begins with.
struct Table {
  const Driver* driver = nullptr;
};

// What every driver's saved cursor begins with.
struct CursorState {
  const Table* table = nullptr;
};

// What every driver's connection begins with, so a Batch or ReadScope that
// outlives the table it began on still ends on the right driver.
struct DriverConnection {
  const Driver* driver = nullptr;
};

// One driver. Each call has the contract of the record_store.h function of
// the same name; the dispatcher has already refused a null table (37) and
// an open handle passed to open() (52), so a driver sees neither. A driver
// object has no state of its own and may be used from any thread; the
// handles it makes are not thread-safe, as record_store.h says.
class Driver {
 public:
  virtual ~Driver() = default;

  virtual void configure(const Options& options) const = 0;
  // `connection`: the server for this call instead of the configured one
  // (open_at, create_at); null for the configured one. The SQLite driver
  // has no use for it.
  virtual int32_t open(Table*& table, const TableDef& def, std::string_view full_name,
                       const std::string* connection = nullptr) const = 0;
  virtual int32_t create(const TableDef& def, std::string_view full_name,
                         const std::string* connection = nullptr) const = 0;
  virtual void close(Table* table) const = 0;
  virtual int32_t rebuild_keys(const TableDef& def, std::string_view full_name) const = 0;
  virtual int32_t check_file(std::string_view full_name, std::vector<std::string>& problems) const = 0;
  virtual int32_t count(Table* table) const = 0;
  virtual int32_t get(Table* table, int key, void* record) const = 0;
  virtual int32_t get_by_number(Table* table, int64_t number, void* record) const = 0;
  virtual int32_t set(Table* table, int key, const void* record) const = 0;
  virtual int32_t set_start(Table* table, int key) const = 0;
  virtual int32_t next(Table* table, void* record) const = 0;
  virtual int32_t previous(Table* table, void* record) const = 0;
  virtual int64_t record_number(Table* table) const = 0;
  virtual Position position(Table* table) const = 0;
  virtual int32_t reset(Table* table, const Position& token) const = 0;
  virtual int32_t reget(Table* table, const Position& token, void* record) const = 0;
  virtual int32_t add(Table* table, const void* record) const = 0;
  virtual int64_t last_number(Table* table) const = 0;
  virtual int32_t add_numbered(Table* table, int64_t number, const void* record) const = 0;
  virtual int32_t keep_numbers_through(Table* table, int64_t number) const = 0;
  virtual int32_t put(Table* table, const void* record) const = 0;
  virtual int32_t erase(Table* table) const = 0;
  virtual bool duplicate(Table* table, int key, const void* record) const = 0;
  virtual int colliding_key(Table* table) const = 0;
  virtual int32_t command(Table* table, std::string_view text) const = 0;
  virtual Cursor save_cursor(Table* table) const = 0;
  // `cursor` was saved on `table`.
  virtual void restore_cursor(Table* table, const Cursor& cursor) const = 0;

  // A Batch: begin gives the connection it holds (nullptr, with the error
  // set, when the transaction cannot start); commit ends it normally,
  // abandon while an exception unwinds (everything rolls back).
  virtual DriverConnection* batch_begin(Table* table) const = 0;
  virtual int32_t batch_commit(DriverConnection* connection) const = 0;
  virtual void batch_abandon(DriverConnection* connection) const = 0;
  // A ReadScope: nullptr when none was started.
  virtual DriverConnection* read_begin(Table* table) const = 0;
  virtual void read_end(DriverConnection* connection) const = 0;
  virtual ChangeStamp change_stamp(Table* table) const = 0;
  virtual int32_t keys_without_records(Table* table, std::vector<int>& keys) const = 0;
  virtual int32_t count_related(Table* table, const Relation& relation, int nonzero,
                                RelationCount& counts) const = 0;
  virtual int32_t unrelated_values(Table* table, const Relation& relation,
                                   std::vector<std::pair<int64_t, int64_t>>& values) const = 0;

  // The calling thread's call deadline and lock-wait count.
  virtual void begin_deadline() const = 0;
  virtual void end_deadline() const = 0;
  virtual long lock_waits() const = 0;
};

const Driver& sqlite_driver();
const Driver& postgresql_driver();

// The two parts of a full name as open() reads it, "<file>\!<table>"
// with trailing blanks (and NULs) ignored: false when there is no "\!" or
// nothing after it. What the file part names is the driver's own.
bool split_full_name(std::string_view full, std::string_view& file, std::string_view& table);

// The calling thread's last error, shared by the drivers.
int32_t set_error(int32_t code, int32_t driver_code = 0, std::string_view driver_text = {});
inline int32_t succeed() { return set_error(kNoError); }

}  // namespace warden::store
