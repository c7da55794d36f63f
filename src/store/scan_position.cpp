// The scan state both drivers keep; see scan_position.h.
#include "store/scan_position.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace warden::store {
namespace {

// Bounds for a point set on a key value alone: every record number with that key lies between
// them, so duplicates of the key are all reachable in both directions.
constexpr int64_t kLowest = std::numeric_limits<int64_t>::min();
constexpr int64_t kHighest = std::numeric_limits<int64_t>::max();

// One byte for the mark, one for the order and eight for the record number; the key fields start
// at offset 10.
constexpr size_t kTokenHeader = 10;

// Physical order has no key fields and must return before it is used as an index into `def.keys`.
size_t key_bytes(const TableDef& def, int key) {
  size_t n = 0;
  if (key == kPhysicalOrder) return n;
  for (int i = 0; i < def.keys[key].field_count; ++i) n += def.fields[def.keys[key].fields[i]].width;
  return n;
}

int32_t fail_misuse(std::string_view what) { return set_error(kFileSystemError, 0, what); }

// Whether `text` is `word`, letters in any case (ASCII).
bool same_word(std::string_view text, std::string_view word) {
  // The four-iterator form also compares lengths, so a mere prefix of the word does not match.
  return std::equal(text.begin(), text.end(), word.begin(), word.end(), [](char a, char b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(a) == lower(b);
  });
}

// Deriving from CursorState lets the scan travel inside a Cursor; restore_scan() casts it back.
struct SavedScan : CursorState {
  ScanState scan;
};

}  // namespace

ScanState start_scan(const TableDef& def) {
  ScanState s;
  // Both images get their full size here because later copies take their byte count from the
  // vectors.
  s.point.assign(def.record_size, 0);
  s.current_image.assign(def.record_size, 0);
  return s;
}

bool is_key(const TableDef& def, int key) { return key >= 0 && key < def.key_count; }

void position_on_current(ScanState& s) {
  s.from_ends = false;
  s.point = s.current_image;
  // With record 7 current both bounds are 7, so reading on in either direction leaves out record 7
  // itself.
  s.after = s.before = s.current;
}

// The row must already be in `current_image`. The read-ahead is left alone, so take_ahead() and
// end_fetch() can call this while rows are still waiting.
void take_current(ScanState& s, int64_t number, void* record) {
  s.current = number;
  s.watched = 0;
  std::memcpy(record, s.current_image.data(), s.current_image.size());
  position_on_current(s);
}

void take_read(ScanState& s, ReadAhead& ahead, int order, int64_t number, void* record) {
  ahead.drop();
  s.order = order;
  take_current(s, number, record);
}

void take_added(ScanState& s, int64_t number, const void* record) {
  s.current = number;
  s.watched = 0;
  std::memcpy(s.current_image.data(), record, s.current_image.size());
  position_on_current(s);
}

void take_put(ScanState& s, const void* record) {
  std::memcpy(s.current_image.data(), record, s.current_image.size());
  // The watch moves to the new bytes; with the old ones kept, the next write would be checked
  // against a record this handle has itself replaced.
  if (watching(s)) s.watched_image = s.current_image;
  position_on_current(s);
}

void take_erased(ScanState& s) {
  // Must come before `current` is cleared, since the bounds are taken from it.
  position_on_current(s);
  s.current = 0;
  s.watched = 0;
}

int32_t set_on_key(const TableDef& def, ScanState& s, ReadAhead& ahead, int key, const void* record) {
  // Checked before anything changes, so a bad key number leaves the scan where it was.
  if (!is_key(def, key)) return fail_misuse("invalid key number");
  ahead.drop();
  s.order = key;
  s.from_ends = false;
  std::memcpy(s.point.data(), record, s.point.size());
  s.after = kLowest;
  s.before = kHighest;
  return succeed();
}

int32_t set_at_start(const TableDef& def, ScanState& s, ReadAhead& ahead, int key) {
  if (key != kPhysicalOrder && !is_key(def, key)) return fail_misuse("invalid key number");
  ahead.drop();
  s.order = key;
  s.from_ends = true;
  return succeed();
}

Position make_token(const TableDef& def, const ScanState& s) {
  if (!s.current) return set_error(kRecordNotAvailable), Position{};
  Position token(kTokenHeader, '\0');
  token[0] = 'W';
  // read_token() takes the 1 off again: key 0 is stored as 1.
  token[1] = static_cast<char>(s.order + 1);
  std::memcpy(token.data() + 2, &s.current, sizeof s.current);
  if (s.order != kPhysicalOrder) {
    const KeyDef& k = def.keys[s.order];
    for (int i = 0; i < k.field_count; ++i) {
      const FieldDef& f = def.fields[k.fields[i]];
      token.append(reinterpret_cast<const char*>(s.current_image.data() + f.offset), f.width);
    }
  }
  succeed();
  return token;
}

int32_t read_token(const TableDef& def, const Position& position, Token& token) {
  const auto invalid = [] { return fail_misuse("invalid position"); };
  if (position.size() < kTokenHeader || position[0] != 'W') return invalid();
  token.order = static_cast<unsigned char>(position[1]) - 1;
  // The order has to be proved valid before key_bytes() indexes the keys with it.
  if (token.order != kPhysicalOrder && !is_key(def, token.order)) return invalid();
  // An exact length keeps the copies below inside the token: key fields of 4 and 6 bytes need 20
  // in all.
  if (position.size() != kTokenHeader + key_bytes(def, token.order)) return invalid();
  std::memcpy(&token.number, position.data() + 2, sizeof token.number);
  // The highest number is refused because reset_to_token() adds 1, which would overflow.
  if (token.number <= 0 || token.number == kHighest) return invalid();
  token.image.assign(def.record_size, 0);
  size_t at = kTokenHeader;
  if (token.order != kPhysicalOrder) {
    const KeyDef& k = def.keys[token.order];
    for (int i = 0; i < k.field_count; ++i) {
      const FieldDef& f = def.fields[k.fields[i]];
      std::memcpy(token.image.data() + f.offset, position.data() + at, f.width);
      at += f.width;
    }
  }
  return kNoError;
}

int32_t reset_to_token(const TableDef& def, ScanState& s, ReadAhead& ahead, const Position& position) {
  Token token;
  if (int32_t code = read_token(def, position, token)) return code;
  ahead.drop();
  s.order = token.order;
  s.from_ends = false;
  s.point = std::move(token.image);
  // Both bounds just outside the token's record, so either read finds it.
  s.after = token.number - 1;
  // For record 7 the bounds are 6 and 8. If it has been erased, the read gives the neighbour in
  // its direction.
  s.before = token.number + 1;
  return succeed();
}

void take_watched(ScanState& s, ReadAhead& ahead, const Token& token, void* record) {
  // Goes first because it ends any watch; the new one is set afterwards.
  take_read(s, ahead, token.order, token.number, record);
  s.watched = token.number;
  s.watched_image = s.current_image;
}

sql::Statement scan_statement(const ScanState& s, bool forward) {
  using sql::Statement;
  return forward ? (s.from_ends ? Statement::NextAll : Statement::NextFrom)
                 : (s.from_ends ? Statement::PrevAll : Statement::PrevFrom);
}

bool take_ahead(ScanState& s, ReadAhead& ahead, bool forward, int64_t changes, void* record) {
  // Rows fetched in the other direction or before a write are refused here and stay until
  // begin_fetch() drops them.
  if (ahead.empty() || ahead.forward != forward || ahead.changes != changes) return false;
  const size_t i = ahead.next++;
  const size_t size = s.current_image.size();
  std::memcpy(s.current_image.data(), ahead.images.data() + i * size, size);
  take_current(s, ahead.numbers[i], record);
  return true;
}

int begin_fetch(ReadAhead& ahead, bool forward) {
  // A scan that used up its read-ahead going the same way asks for more.
  const bool goes_on = !ahead.numbers.empty() && ahead.empty() && ahead.forward == forward;
  // A long scan asks for 8, 16, 32, then 64 rows each time; a turn or a repositioning starts again
  // at 8. This is worked out before drop(), which clears the numbers it depends on.
  const int wanted = goes_on ? std::min(ahead.rows * 2, kReadAheadRows) : kFirstReadAheadRows;
  ahead.drop();
  ahead.rows = wanted;
  return ahead.on ? wanted : 1;
}

unsigned char* keep_ahead(ReadAhead& ahead, int64_t number, size_t size) {
  ahead.numbers.push_back(number);
  ahead.images.resize(ahead.numbers.size() * size);
  // The pointer holds only until the next call, as growing `images` may move it. With 100-byte
  // records the third row starts at 200.
  return ahead.images.data() + (ahead.numbers.size() - 1) * size;
}

void end_fetch(ScanState& s, ReadAhead& ahead, bool forward, int64_t changes, int64_t first, void* record) {
  ahead.forward = forward;
  ahead.changes = changes;
  // take_read() would not do here: it drops the rows just kept.
  take_current(s, first, record);
}

int32_t run_command(ReadAhead& ahead, std::string_view text) {
  while (!text.empty() && (text.back() == ' ' || text.back() == '\0')) text.remove_suffix(1);
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  if (same_word(text, "QUICKSCAN=on")) {
    ahead.on = true;
  } else if (same_word(text, "QUICKSCAN=off")) {
    ahead.on = false;
  } else {
    return fail_misuse("unknown command " + std::string(text));
  }
  // No row is lost, because the point lies on the last record handed out and not on the last one
  // fetched.
  ahead.drop();
  return succeed();
}

Cursor save_scan(const Table* table, const ScanState& s) {
  auto saved = std::make_shared<SavedScan>();
  saved->table = table;
  saved->scan = s;
  return saved;
}

void restore_scan(ScanState& s, ReadAhead& ahead, const Cursor& cursor) {
  // The cast is unchecked, so the cursor must be one that save_scan() made.
  s = static_cast<const SavedScan*>(cursor.get())->scan;
  ahead.drop();
}

}  // namespace warden::store
