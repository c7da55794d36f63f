// The drivers behind record_store.h: the table of functions each one
// fills in, the base of their table handles, connections and saved
// cursors, the calling thread's last error and call deadline that all of
// them share.
//
// Separate from record_store.h because only the store's own files see it:
// record_store.cpp picks the driver (a handle's own, or the configured one
// for calls that take a name) and hands it every call; the system above
// the store never learns which driver answers.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "store/record_store.h"

namespace warden::store {

struct Driver;

// What every driver's table handle begins with.
struct Table {
  const Driver* driver = nullptr;
  const TableDef* def = nullptr;
};

// What every driver's saved cursor begins with.
struct CursorState {
  const Table* table = nullptr;
};

// What every driver's connection begins with, so a Batch or ReadScope that
// outlives the table it began on still ends on the right driver, and the
// batch rule (see Batch) is kept alike for both.
struct DriverConnection {
  const Driver* driver = nullptr;
  int batch_depth = 0;  // nested Batch objects; > 0 while the batch's transaction is open
  bool doomed = false;  // the batch's transaction can only roll back now
};

// One driver: a table of its functions, as SQLite's sqlite3_io_methods is
// for a file. Each has the contract of the record_store.h function of the
// same name; the dispatcher has already refused a null table (37), an open
// handle passed to open() (52), a relation that makes no sense (90) and any
// call inside a doomed batch, so a driver sees none of them. A driver has
// no state of its own and may be used from any thread; the handles it makes
// are not thread-safe, as record_store.h says.
struct Driver {
  void (*configure)(const Options& options);
  // `connection`: the server for this call instead of the configured one
  // (open_at, create_at); null for the configured one. The SQLite driver
  // has no use for it.
  int32_t (*open)(Table*& table, const TableDef& def, std::string_view full_name, const std::string* connection);
  int32_t (*create)(const TableDef& def, std::string_view full_name, const std::string* connection);
  // Frees the handle; the dispatcher clears the caller's pointer.
  void (*close)(Table* table);
  int32_t (*rebuild_keys)(const TableDef& def, std::string_view full_name);
  int32_t (*check_file)(std::string_view full_name, std::vector<std::string>& problems);
  int32_t (*count)(Table* table);
  int32_t (*get)(Table* table, int key, void* record);
  int32_t (*get_by_number)(Table* table, int64_t number, void* record);
  int32_t (*set)(Table* table, int key, const void* record);
  int32_t (*set_start)(Table* table, int key);
  int32_t (*next)(Table* table, void* record);
  int32_t (*previous)(Table* table, void* record);
  int64_t (*record_number)(Table* table);
  Position (*position)(Table* table);
  int32_t (*reset)(Table* table, const Position& token);
  int32_t (*reget)(Table* table, const Position& token, void* record);
  int32_t (*add)(Table* table, const void* record);
  int64_t (*last_number)(Table* table);
  int32_t (*add_numbered)(Table* table, int64_t number, const void* record);
  int32_t (*keep_numbers_through)(Table* table, int64_t number);
  int32_t (*put)(Table* table, const void* record);
  int32_t (*erase)(Table* table);
  bool (*duplicate)(Table* table, int key, const void* record);
  int (*colliding_key)(Table* table);
  int32_t (*command)(Table* table, std::string_view text);
  Cursor (*save_cursor)(Table* table);
  // `cursor` was saved on `table`.
  void (*restore_cursor)(Table* table, const Cursor& cursor);

  // A Batch: begin gives the connection it holds (nullptr, with the error
  // set, when the transaction cannot start); commit ends it normally (and
  // rolls back a doomed one, failing with 90), abandon while an exception
  // unwinds or when it is given up (everything rolls back).
  DriverConnection* (*batch_begin)(Table* table);
  int32_t (*batch_commit)(DriverConnection* connection);
  void (*batch_abandon)(DriverConnection* connection);
  // A ReadScope: nullptr when none was started.
  DriverConnection* (*read_begin)(Table* table);
  void (*read_end)(DriverConnection* connection);
  ChangeStamp (*change_stamp)(Table* table);
  int32_t (*keys_without_records)(Table* table, std::vector<int>& keys);
  int32_t (*count_related)(Table* table, const Relation& relation, int nonzero, RelationCount& counts);
  int32_t (*unrelated_values)(Table* table, const Relation& relation,
                              std::vector<std::pair<int64_t, int64_t>>& values);
  // The connection the calls on `table` run on, the one a Batch on it holds:
  // tables of one file (one schema) on one place share it.
  DriverConnection* (*connection)(Table* table);
  // The driver's own code for a transaction that was rolled back, the
  // driver code of the 90 a doomed batch answers with.
  int32_t rolled_back_code;
};

const Driver& sqlite_driver();
const Driver& postgresql_driver();

// The two parts of a full name as open() reads it, "<file>\!<table>"
// with trailing blanks (and NULs) ignored, split at the last "\!" (a folder
// may hold one): false when there is no "\!" or nothing after it. What the
// file part names is the driver's own.
bool split_full_name(std::string_view full, std::string_view& file, std::string_view& table);

// The calling thread's last error, shared by the drivers.
int32_t set_error(int32_t code, int32_t driver_code = 0, std::string_view driver_text = {});
inline int32_t succeed() { return set_error(kNoError); }

// ---- the calling thread's call deadline (see CallDeadline), which every
// driver's lock waits share

using LockClock = std::chrono::steady_clock;

// True while a CallDeadline lives on the calling thread.
bool in_call();
// When a lock wait of a statement that began to wait at `started` must end:
// inside a call the call's deadline, which its first wait sets to `started`
// plus `timeout`; outside one `started` plus `timeout`, the statement's own.
LockClock::time_point lock_wait_deadline(LockClock::time_point started, std::chrono::milliseconds timeout);
// The running call's deadline once one of its waits has set it; nullopt
// before, and outside any call.
std::optional<LockClock::time_point> call_deadline();
// Counts a statement that waited for another station's lock (lock_waits()).
void count_lock_wait();
// Which call of the calling thread is running (a number no earlier call on
// it had); 0 outside any call.
uint64_t call_serial();

}  // namespace warden::store
