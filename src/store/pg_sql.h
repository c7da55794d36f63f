// The SQL text of the PostgreSQL driver, built from a TableDef.
//
// Kept apart from the driver so the statements can be read (and their query
// plans checked by the tests) without a server. How a TableDef is kept:
//   - the file part of a full name is a schema, each table a table in it;
//   - one column per field, a Text field as bytea held to its width by a
//     check constraint named "<field>_width", numbers as smallint/integer;
//   - the record number is `recno bigint GENERATED ALWAYS AS IDENTITY`, the
//     primary key, so a number is never handed out twice;
//   - each key is an index named KeyDef::name, UNIQUE where the key is
//     unique; a duplicate key's index ends with recno, its tie-breaker.
// bytea compares bytewise and the numbers as signed integers, so every key
// orders its records exactly as the SQLite driver does.
#pragma once

#include <string>
#include <string_view>

#include "store/record_store.h"

namespace warden::store::pg {

inline constexpr const char* kRecordNumberColumn = "recno";

// `identifier` in double quotes, inner quotes doubled.
std::string quoted(std::string_view identifier);
// "schema"."table"
std::string qualified(std::string_view schema, std::string_view table);

// The type a field's column must have, as the server's format_type() names it.
std::string column_type(const FieldDef& field);
// The name and the definition of a Text field's width constraint.
std::string width_constraint_name(const FieldDef& field);
std::string width_constraint_check(const FieldDef& field);

std::string create_table_sql(const TableDef& def, std::string_view schema, std::string_view table);
std::string create_index_sql(const TableDef& def, std::string_view schema, std::string_view table, int key);

// The statements the driver runs per table. Every SELECT returns recno then
// the fields in TableDef order. Parameters, with n fields and a key of m
// fields (physical order: m = 0):
enum class Statement {
  Get,        // key fields = $1..$m, lowest recno first
  Duplicate,  // SELECT recno: key fields = $1..$m and recno <> $m+1
  NextFrom,   // (key fields, recno) > ($1..$m, $m+1) ascending, LIMIT $m+2
  NextAll,    // all in ascending order, LIMIT $1
  PrevFrom,   // (key fields, recno) < ($1..$m, $m+1) descending, LIMIT $m+2
  PrevAll,    // all in descending order, LIMIT $1
  ByNumber,   // recno = $1
  Insert,     // fields = $1..$n; no row returned on any unique collision
  Update,     // fields := $1..$n where recno = $n+1 and no other record has
              // the new values of a unique key; RETURNING recno
  UpdateIf,   // as Update, and only while the fields still equal $n+2..$2n+1
  Delete,     // recno = $1
  DeleteIf,   // recno = $1 and only while the fields still equal $2..$n+1
  Count,      // SELECT count(*)
  InsertNumbered,  // recno = $1, fields = $2..$n+1; as Insert, no row on any collision
  LastNumber,      // the highest recno handed out: the identity's sequence, or a higher stored one
  KeepNumbers,     // raises the identity's sequence to $1 where it is lower
};
inline constexpr int kStatementKinds = 16;

// Holds off every add to the table until the transaction ends (an insert's
// lock conflicts with it), so that raising the identity cannot overtake a
// number another session draws meanwhile; a sequence itself cannot be locked.
std::string lock_numbers_sql(std::string_view schema, std::string_view table);

std::string statement_sql(const TableDef& def, std::string_view schema, std::string_view table,
                          Statement kind, int key);

}  // namespace warden::store::pg
