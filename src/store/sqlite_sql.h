// The SQL text of the SQLite driver, built from a TableDef.
//
// Kept apart from the driver so the statements can be read (and their query
// plans checked by the tests) without opening anything: these functions only
// build strings. How the stored layout maps a TableDef:
//   - one column per field, a Text field as BLOB(width), numbers as INTEGER;
//   - the record number is the column `recno INTEGER PRIMARY KEY AUTOINCREMENT`;
//   - each key is an index named KeyDef::name, UNIQUE where the key is unique.
#pragma once

#include <string>
#include <string_view>

#include "store/record_store.h"

namespace warden::store::sqlite {

inline constexpr const char* kRecordNumberColumn = "recno";

// `identifier` in double quotes, inner quotes doubled.
std::string quoted(std::string_view identifier);

// The declared type a field's column must have ("BLOB(8)", "INTEGER").
std::string column_type(const FieldDef& field);

std::string create_table_sql(const TableDef& def, std::string_view table);
std::string create_index_sql(const TableDef& def, std::string_view table, int key);

// The statements the driver keeps prepared per table. Every SELECT returns
// recno then the fields in TableDef order. Parameters, with n fields and a
// key of m fields (physical order: m = 0):
enum class Statement {
  Get,        // key fields = ?1..?m, lowest recno first
  Duplicate,  // SELECT recno: key fields = ?1..?m and recno <> ?m+1
  NextFrom,   // (key fields, recno) > (?1..?m, ?m+1) ascending, LIMIT ?m+2
  NextAll,    // all in ascending order, LIMIT ?1
  PrevFrom,   // (key fields, recno) < (?1..?m, ?m+1) descending, LIMIT ?m+2
  PrevAll,    // all in descending order, LIMIT ?1
  ByNumber,   // recno = ?1
  Insert,     // fields = ?1..?n
  Update,     // fields := ?1..?n where recno = ?n+1
  UpdateIf,   // as Update, and only while the fields still equal ?n+2..?2n+1
  Delete,     // recno = ?1
  DeleteIf,   // recno = ?1 and only while the fields still equal ?2..?n+1
  Count,      // SELECT count(*)
  InsertNumbered,  // recno = ?1, fields = ?2..?n+1
  LastNumber,      // SELECT the highest recno handed out (sqlite_sequence)
};
inline constexpr int kStatementKinds = 15;

// `key` is a key number, or kPhysicalOrder for the scans in record-number
// order; statements that do not depend on a key ignore it.
std::string statement_sql(const TableDef& def, std::string_view table, Statement kind, int key);

}  // namespace warden::store::sqlite
