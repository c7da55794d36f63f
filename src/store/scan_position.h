// The scan state of a table handle as record_store.h defines it: the order
// and the point in it that next() and previous() continue from, the
// current and the watched record, position tokens, the read-ahead of
// QUICKSCAN and saved cursors.
//
// Separate from the drivers because none of it depends on how a table is
// kept: a driver runs the statements that find the rows around the point
// (sql_text.h) and hands what it read to these functions, which move the
// point, the current record and the watch as record_store.h says, so both
// drivers answer alike. The point is a record image of which only the
// order's key fields count, with `after` and `before` the record numbers
// it is compared with: a position on a record excludes it, a position on a
// key value or a token includes every record number. Callers have already
// refused a null handle; a function sets the calling thread's error only
// where it says so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <vector>

#include "store/driver.h"
#include "store/record_store.h"
#include "store/sql_text.h"

namespace warden::store {

// Rows one read fetches while QUICKSCAN is on: few at first, more while the
// scan goes on the same way, so filling a short page reads little more than
// the page and a long scan still takes few statements.
inline constexpr int kFirstReadAheadRows = 8;
inline constexpr int kReadAheadRows = 64;

// What a saved cursor keeps of a handle.
struct ScanState {
  int order = kPhysicalOrder;
  bool from_ends = true;  // before the first / after the last record
  std::vector<unsigned char> point;
  int64_t after = 0;   // next() reads the first row after (point, after)
  int64_t before = 0;  // previous() the last row before (point, before)

  int64_t current = 0;  // record number of the current record, 0 when none
  std::vector<unsigned char> current_image;
  int64_t watched = 0;  // record number whose bytes a write must still find
  std::vector<unsigned char> watched_image;

  int colliding = -1;  // the unique key of the last 40, or -1
};

// Rows read past the one asked for, to hand out without a statement.
struct ReadAhead {
  bool on = false;  // QUICKSCAN
  std::vector<unsigned char> images;  // record images, record_size apart
  std::vector<int64_t> numbers;
  size_t next = 0;
  bool forward = true;
  int64_t changes = 0;  // the connection's count of writes when fetched
  int rows = kFirstReadAheadRows;  // what the last fetch asked for

  bool empty() const { return next >= numbers.size(); }
  void drop() {
    images.clear();
    numbers.clear();
    next = 0;
  }
};

// A fresh handle's state for records of `def`: at the start of physical
// order, no current record.
ScanState start_scan(const TableDef& def);

// Whether `key` is a key number of `def` (kPhysicalOrder is not).
bool is_key(const TableDef& def, int key);

// ---- moving onto records (the caller has the record's bytes in
// current_image, or passes them)

// The point onto the current record, so the scan goes on from it.
void position_on_current(ScanState& s);
// Makes the row read into current_image the current record, copies it to
// `record` and moves the point onto it. A plain read ends any watch.
void take_current(ScanState& s, int64_t number, void* record);
// A read by key or number: the read-ahead goes, the scan takes `order` and
// moves onto the record as take_current().
void take_read(ScanState& s, ReadAhead& ahead, int order, int64_t number, void* record);
// After an add: the record written, numbered `number`, is current, not watched.
void take_added(ScanState& s, int64_t number, const void* record);
// After a put of the current record: it holds `record`; a watch goes on
// with the bytes written.
void take_put(ScanState& s, const void* record);
// After an erase: no current record; the scan goes on from where it was.
void take_erased(ScanState& s);
// Whether a write of the current record must still find the bytes read.
inline bool watching(const ScanState& s) { return s.watched == s.current; }

// ---- positioning (record_store.h's set() and set_start(); each drops the
// read-ahead and sets the error: 0, or 90 for a key number that is not one)

int32_t set_on_key(const TableDef& def, ScanState& s, ReadAhead& ahead, int key, const void* record);
int32_t set_at_start(const TableDef& def, ScanState& s, ReadAhead& ahead, int key);

// ---- tokens: 'W', order + 1, record number (8 bytes), the order's key fields

struct Token {
  int order = kPhysicalOrder;
  int64_t number = 0;
  std::vector<unsigned char> image;  // a record image holding the token's key fields
};
// record_store.h's position(): the current record's token; empty, with 33,
// when there is none; sets the error.
Position make_token(const TableDef& def, const ScanState& s);
// Reads a token this table gave: 0, or 90 (error set) for any other bytes.
int32_t read_token(const TableDef& def, const Position& position, Token& token);
// record_store.h's reset(): the point just around the token's record, so
// either read finds it (or its neighbour); sets the error (0 or 90).
int32_t reset_to_token(const TableDef& def, ScanState& s, ReadAhead& ahead, const Position& position);
// reget() once the driver has read the token's record into current_image:
// it is current in the token's order, and watched.
void take_watched(ScanState& s, ReadAhead& ahead, const Token& token, void* record);

// ---- reading on (next() and previous())

// The statement that reads on from the point in direction `forward`.
sql::Statement scan_statement(const ScanState& s, bool forward);
// The record number the statement compares with (after the key values).
inline int64_t scan_bound(const ScanState& s, bool forward) { return forward ? s.after : s.before; }
// Hands out the next read-ahead row when it goes `forward` and nothing was
// written through the connection since (`changes` is its count now): true
// when it did, with the row current as after take_current().
bool take_ahead(ScanState& s, ReadAhead& ahead, bool forward, int64_t changes, void* record);
// Before a fetch that take_ahead() could not spare: drops what is left and
// gives how many rows to ask for (1 while QUICKSCAN is off; while on, more
// each time a scan used all it had going the same way, up to kReadAheadRows).
int begin_fetch(ReadAhead& ahead, bool forward);
// Room for a fetched row after the first: its record image, `size` bytes.
unsigned char* keep_ahead(ReadAhead& ahead, int64_t number, size_t size);
// After a fetch whose first row (number `first`) is in current_image and
// the rest kept: that row is current; the rest go out in this direction
// while the connection's count of writes stays `changes`.
void end_fetch(ScanState& s, ReadAhead& ahead, bool forward, int64_t changes, int64_t first, void* record);

// record_store.h's command(): "QUICKSCAN=on"/"off" in any case, blanks
// around ignored; drops the read-ahead. Sets the error: 0, or 90 (driver
// code 0, the command in the text) for anything else.
int32_t run_command(ReadAhead& ahead, std::string_view text);

// ---- saved cursors

// The cursor of `table` holding `s`.
Cursor save_scan(const Table* table, const ScanState& s);
// Back to what `cursor` (saved on this handle) holds; the read-ahead goes.
void restore_scan(ScanState& s, ReadAhead& ahead, const Cursor& cursor);

}  // namespace warden::store
