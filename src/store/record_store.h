// The record store: a shared file of named tables with fixed-layout records,
// unique and duplicate keys, scans, position tokens, record numbers, change
// detection and numbered error codes.
//
// This header is the whole contract between the system and its store. It
// speaks only of tables, records, keys, tokens and error codes; the drivers
// behind it (SQLite, sqlite_store.cpp, and PostgreSQL, pg_store.cpp) are the
// only code that knows how a table is kept, and every call answers the same
// on either.
//
// A record is a plain struct described by a TableDef (field offsets into the
// struct); every call that reads fills the caller's record, every call that
// writes takes it. Every operation that can fail sets the calling thread's
// last error (0 on success), which error_code() and friends report; close(),
// clear(), record_number() and colliding_key() leave it as it is.
//
// A handle has one scan position: an order (a key, or physical order) and a
// point in it. set() and set_start() put the point on a key value or at the
// ends; every successful read, add or put puts it on that record, so the next
// read in either direction continues from the record last read. A failed
// read moves nothing. Handles are not thread-safe; the library serialises.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace warden::store {

// Error codes the system acts on.
enum : int32_t {
  kNoError = 0,
  kFileNotFound = 2,
  kAccessDenied = 5,
  kRecordNotAvailable = 33,  // read past either end of a scan
  kRecordNotFound = 35,      // no record matches the key
  kFileNotOpen = 37,
  kDuplicateKey = 40,
  kKeysMustBeRebuilt = 46,
  kInvalidRecordDeclaration = 47,
  kFileAlreadyOpen = 52,
  kRecordChanged = 89,       // another station changed or deleted the record
  kFileSystemError = 90,     // see driver_code() and driver_text()
};

// Access mode "read and write, deny none": the only mode the system uses.
inline constexpr uint8_t kReadWriteDenyNone = 0x42;

enum class FieldType : uint8_t {
  Text,   // fixed width, blank padded, any bytes
  Short,  // signed 16 bits
  Long,   // signed 32 bits
};

struct FieldDef {
  const char* name;  // column name, lower case
  FieldType type;
  uint16_t offset;   // offset of the member in the record struct
  uint16_t width;    // bytes of a Text field; 2 or 4 for numbers
};

inline constexpr int kMaxKeyFields = 4;

struct KeyDef {
  const char* name;  // e.g. "ope_key"
  bool unique;
  uint8_t field_count;
  uint8_t fields[kMaxKeyFields];  // indexes into TableDef::fields, major first
  // The file also keeps the whole records in this key's order, so that a
  // scan in it reads neighbouring places whatever order the records were
  // added in; it costs the room of the records once more and a second
  // write per change. Only speed depends on it: a file without the copy
  // opens and answers alike, create() makes it and rebuild_keys() adds it.
  bool keeps_records = false;
};

struct TableDef {
  const char* name;  // table name inside the file, e.g. "ope"
  uint16_t record_size;  // sizeof the record struct
  const FieldDef* fields;
  uint8_t field_count;
  const KeyDef* keys;
  uint8_t key_count;
};

// Key number for calls that take a key: an index into TableDef::keys.
// kPhysicalOrder selects record-number order where a call allows it.
inline constexpr int kPhysicalOrder = -1;

// An opaque position of up to 512 bytes (key values and record number).
using Position = std::string;

struct Table;  // an open table

enum class DriverKind : uint8_t {
  SQLite,      // the file part of a name is "<file>.db" on disk
  PostgreSQL,  // the file part's last component names a schema on the server
};

// Store-wide settings; take effect for files opened afterwards.
struct Options {
  bool wal_journal = false;      // WAL for a data folder on a local disk
  int busy_timeout_ms = 10000;   // how long a statement waits for another station's lock
  bool keep_journal_mode = false;  // leave an existing file's journal mode as it is
  DriverKind driver = DriverKind::SQLite;
  std::string connection = {};   // PostgreSQL: a libpq connection string
};
void configure(const Options& options);

// Opens the table named by `full_name` ("<folder>/Ward\!ope"; the part
// before "\!" is the file, trailing blanks are ignored, a name without "\!"
// names no table). `table` must be null or an open handle. On success *table
// is a new handle the caller owns until close(). Returns 0, or 2 (file or
// table missing; the file is never created), 46 (a key index is missing or
// differs), 47 (stored columns differ), 52 (*table is already open; it stays
// open), 90 (I/O, no write permission, not a database, damaged). Tables of
// one file share one connection in a process. The access mode is always
// read and write, deny none.
int32_t open(Table*& table, const TableDef& def, std::string_view full_name,
             uint8_t access_mode = kReadWriteDenyNone);

// Where a table is kept when it is not where configure() said: a driver
// and, for PostgreSQL, its libpq connection string. For moving the tables
// of one installation to another in one process (warden-admin copy); the
// rest of the system only ever uses the configured place.
struct Place {
  DriverKind driver = DriverKind::SQLite;
  std::string connection = {};  // PostgreSQL only
};

// The schema the server driver keeps the tables of `full_name`'s file in:
// the file's last path component, lower-cased ("<folder>/Ward\\!ope" is
// "ward"), so stations that mount the folder elsewhere meet in one schema.
// "" for a name the store does not take.
std::string server_schema(std::string_view full_name);

// open() and create() on `place` instead of the configured driver and
// connection, with the same contracts; the other settings (journal, busy
// timeout) are the configured ones. The handle answers every other call on
// its own driver. Tables of one file on one place share a connection, as
// with open(); the same name on two places names two tables.
int32_t open_at(Table*& table, const TableDef& def, std::string_view full_name, const Place& place);
int32_t create_at(const TableDef& def, std::string_view full_name, const Place& place);

// Creates the table empty with its columns and key indexes (with the record
// copies of keys that keep them), in a new file
// (mode 0660) or inside an existing one. Returns 0 or an error code; never
// touches a table that already exists (gives 90 for it), nor a file that is
// not a sound database (90).
int32_t create(const TableDef& def, std::string_view full_name);

// Closes *table and sets it to nullptr; a null handle is ignored.
void close(Table*& table);

// Recreates missing or different key indexes (and the record copies of keys
// that keep them) and reindexes the table; after 46. All or nothing: 40 when
// duplicates keep a unique key from being built.
int32_t rebuild_keys(const TableDef& def, std::string_view full_name);

// The keys of an open table that should keep their records (keeps_records)
// but whose copy the file lacks or keeps otherwise, into `keys` (key
// numbers, ascending). Scans in their order still answer alike, only not as
// fast; rebuild_keys() makes the copies. A driver whose keys serve their
// order without a copy (the server's) reports none. Returns 0, or 90 with
// `keys` empty.
int32_t keys_without_records(Table* table, std::vector<int>& keys);

// The store's own check of the whole file that holds the table named by
// `full_name` (every page, record and index): what it found wrong, one text
// each, in `problems`, empty when the file is sound. Reads only. Returns 0
// when the check ran, else 2 (no file) or 90 (not a database, damaged
// beyond checking, locked past the busy timeout).
int32_t check_file(std::string_view full_name, std::vector<std::string>& problems);

// The number of records in the table; -1 with the error set on failure.
int32_t count(Table* table);

// How the records of one table relate to those of another table of the same
// file: a record is related to the records of `other` whose number field
// `other_field` holds the value of the record's number field `field`, and
// whose number fields listed in `same` equal those of `pattern` (a record of
// `other`'s layout). Fields are indexes into the TableDefs' fields.
struct Relation {
  int field = 0;
  Table* other = nullptr;
  int other_field = 0;
  const void* pattern = nullptr;
  std::vector<int> same;
};

struct RelationCount {
  int64_t nonzero = 0;    // records related to a record whose `nonzero` field is not 0
  int64_t unrelated = 0;  // records related to no record
};

// Counts the records of `table` by how they relate (one pass; the store may
// answer it in one query, so its cost is not one read per record). Reads
// only; inside a Batch or ReadScope it sees what they see. Returns 0 with
// `counts` set, or 90 (a field that is not a number, `other` null or of
// another file, or the driver's failure), with `counts` zero.
int32_t count_related(Table* table, const Relation& relation, int nonzero, RelationCount& counts);

// The distinct values of `relation.field` among the records of `table` that
// are related to no record, ascending, each with how many records hold it.
// Returns 0, or 90 as count_related(), with `values` empty.
int32_t unrelated_values(Table* table, const Relation& relation,
                         std::vector<std::pair<int64_t, int64_t>>& values);

// Sets every Text field to blanks and every number to zero.
void clear(const TableDef& def, void* record);

// Reads the record whose key fields equal those in `record` (the lowest
// record number among equals); 35 if none. It becomes the current record and
// the scan position moves onto it in that key's order. 90 for a key number
// that is not a key.
int32_t get(Table* table, int key, void* record);

// Reads the record with the given record number; 35 if none. The scan
// keeps its order and moves onto the record.
int32_t get_by_number(Table* table, int64_t record_number, void* record);

// Positions so that next() returns the first record whose key is not less
// than the key fields of `record`, and previous() the last one not greater.
int32_t set(Table* table, int key, const void* record);

// Positions at the start of the key order (or physical order for
// kPhysicalOrder): next() returns the first record, previous() the last.
int32_t set_start(Table* table, int key);

// Reads on in the order chosen by the last positioning; 33 past either end.
int32_t next(Table* table, void* record);
int32_t previous(Table* table, void* record);

// The record number of the current record (last read or added); 0 if none.
int64_t record_number(Table* table);

// A token for the current record in the order of the last positioning; it
// holds that order, the record's key values and its record number. Empty,
// with 33, when there is no current record.
Position position(Table* table);

// Positions at a token so that the next read in either direction returns
// the record it was taken on (or its neighbour if that was deleted or its
// key changed since). 90 for a token this table did not give.
int32_t reset(Table* table, const Position& token);

// Re-reads the record of a token (by its record number) and watches it: a
// later put() or erase() of it fails with 89 when its stored bytes changed or
// it was deleted meanwhile. 35 when gone. The watch ends at the next other
// read; a put() of our own keeps it, with the bytes written.
int32_t reget(Table* table, const Position& token, void* record);

// Adds `record`; afterwards it is the current record and record_number()
// gives its new number, which is never handed out again. 40 on a duplicate.
int32_t add(Table* table, const void* record);

// Record numbers carried from one table to another (a copy keeps them, so
// numbers the system stores in records, such as a user's, still name
// their record, and a number handed out once is never handed out again).
//
// last_number: the highest record number the table has handed out,
// deleted records included; 0 when none; -1 with the error set on failure.
int64_t last_number(Table* table);
// add_numbered: as add(), but the record takes the record number `number`
// (> 0) instead of a new one; 40 when a record has that number already or
// on a duplicate key, 90 for a number of 0 or below. Later add()s hand out
// numbers above it.
int32_t add_numbered(Table* table, int64_t number, const void* record);
// keep_numbers_through: no later add() hands out `number` or a lower one;
// never lowers what last_number() gives, not even while other stations add
// (on the server it holds off the table's adds until its transaction, or
// the Batch around it, ends). Returns 0 or the error. On the
// server a number so kept stays kept even when the Batch around it rolls
// back (as every number the server hands out does).
int32_t keep_numbers_through(Table* table, int64_t number);

// Rewrites the current record with `record`; 40 on a duplicate, 89 when it
// was watched and has changed, or was deleted by another station, 33 when
// there is no current record. It stays current, and the scan goes on from
// its new key values.
int32_t put(Table* table, const void* record);

// Deletes the current record; 89 when it was watched and has changed, or
// is already gone. Afterwards there is no current record; the scan goes on
// from where the record was.
int32_t erase(Table* table);

// True when `record` collides on unique key `key` with another record than
// the current one.
bool duplicate(Table* table, int key, const void* record);

// The unique key that collided in the last 40 on this table, or -1.
int colliding_key(Table* table);

// "QUICKSCAN=on" / "QUICKSCAN=off" (any case): read-ahead for sequential
// reads, a few records per fetch at first and more, up to 64, while the
// scan goes on the same way. What was read ahead is dropped at any
// positioning and any write made through this process; another station's
// changes show from the next fetch. Returns 0, or 90 (driver code 0, the
// command in the driver text) for a command the store does not know.
int32_t command(Table* table, std::string_view text);

// What a cache of values read from a file checks before trusting them. Two
// known stamps of tables of one file are equal only when no transaction was
// committed to that file in between, by any station or this process (a
// reopened file never repeats an earlier stamp). Outside any transaction
// the stamp shows the file as it is now and may already show a commit that
// is still being written, so it only tells whether values read under an
// earlier stamp still hold; inside a ReadScope, asked after the scope's
// first read, it is the stamp of the very state the scope reads, the one to
// file values under. Taking one costs far less than a read and takes no
// lock. Unknown (all zero) when the driver cannot tell that cheaply and
// safely — a file on a network file system, inside a Batch, a driver
// without such a counter; nothing may then be concluded. Sets no error.
struct ChangeStamp {
  uint64_t connection = 0;
  uint64_t state = 0;
  bool known() const { return state != 0; }
  bool operator==(const ChangeStamp&) const = default;
};
ChangeStamp change_stamp(Table* table);

// Last error of the calling thread.
int32_t error_code();
std::string error_text();
// For 90: the driver's own code and message; otherwise 0 and empty.
int32_t driver_code();
std::string driver_text();
// Whether the last error is a database server's lost or refused
// connection (SQLSTATE class 08, or the server ending the session, 57P01
// to 57P03 and 57P05): the server cannot be reached, which says nothing of
// the tables on it. False for every other error and for data files.
bool server_unreachable();

// The whole scan state of a handle: its order and point, its current record
// and its watch. A call that borrows a handle someone else is working with
// saves it first and restores it after, so the holder's next read, put() or
// erase() acts as if the handle had not been used meanwhile. A null table
// gives a null cursor; restoring a null cursor or on another table than the
// one saved does nothing. Read-ahead is dropped on restore.
struct CursorState;
using Cursor = std::shared_ptr<const CursorState>;
Cursor save_cursor(Table* table);
void restore_cursor(Table* table, const Cursor& cursor);

// One deadline for what the calling thread asks of the store while it
// lives: lock waits add up to one busy timeout in all (counted from the
// first wait), so a call that meets another station's lock waits once, not
// once per statement. Nested ones keep the outermost deadline.
class CallDeadline {
 public:
  CallDeadline();
  ~CallDeadline();
  CallDeadline(const CallDeadline&) = delete;
  CallDeadline& operator=(const CallDeadline&) = delete;
};

// How many statements of the calling thread have waited for another
// station's lock so far (for tests and measurements).
long lock_waits();

// Makes the reads of one operation (a scan) one read transaction, so the
// file lock is taken once rather than once per record. Other stations may
// still read and write; their commits wait only while it lives, so keep it
// short (never across a window or a password verification). Inside a Batch,
// or when the transaction cannot start, it does nothing and each read takes
// the lock itself. Only reads may be made under it.
class ReadScope {
 public:
  explicit ReadScope(Table* table);
  ~ReadScope();
  ReadScope(const ReadScope&) = delete;
  ReadScope& operator=(const ReadScope&) = delete;

 private:
  void* connection_ = nullptr;
};

// Groups the writes (and reads) of one operation on a file in one
// transaction that other stations cannot interleave with (it takes the
// file's write lock at once, waiting at most the busy timeout). It spans
// every table of the file. Batches nest; the outermost commits when it ends.
// The error state is set only when starting or committing fails, when
// everything since the outermost start is rolled back. Left by an exception,
// it rolls the whole transaction back instead of committing. Not copyable.
//
// All or nothing, alike on either driver: a call inside it that fails on
// the file or the server itself (90 with a driver code: a full disk, an I/O
// error, a lock waited out, a refusing trigger) dooms it. From then on every
// call that reads or writes a table of the file, and every nested Batch,
// fails at once with 90 and the driver text "the transaction was rolled
// back", and the outermost rolls everything since its start back when it
// ends, its commit() failing the same way. A call the store turns down on
// its own grounds (33, 35, 40, 89, or 90 with driver code 0: a bad key
// number, token or relation) stored nothing and dooms nothing, so the batch
// goes on; only on the server, a 40 the server itself raised because
// another station stored the same key at that very moment dooms it too.
class Batch {
 public:
  explicit Batch(Table* table);
  ~Batch();
  Batch(const Batch&) = delete;
  Batch& operator=(const Batch&) = delete;
  // Commits now; returns 0 or the error. Later commits are no-ops.
  int32_t commit();
  // Ends it without committing: everything since the outermost start is
  // rolled back, at once when this is the outermost, else when the
  // outermost ends (it is doomed meanwhile, see above). Leaves the error
  // state as it is, so the failure that led here can still be reported.
  // Later commits are no-ops.
  void rollback();
  // True when the transaction could be started.
  bool active() const { return connection_ != nullptr; }

 private:
  void* connection_ = nullptr;
  int exceptions_ = 0;  // exceptions in flight when it began
};

}  // namespace warden::store
