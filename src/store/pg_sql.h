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
#include "store/sql_text.h"

namespace warden::store::pg {

using sql::kRecordNumberColumn;
using sql::quoted;

// Parameters $1, $2, ...; a scan in a unique key's order names only the
// key's fields, so the key's index gives the order (a unique key has no ties).
inline constexpr sql::Dialect kDialect{'$', false};

// "schema"."table"
std::string qualified(std::string_view schema, std::string_view table);

// The type a field's column must have, as the server's format_type() names it.
std::string column_type(const FieldDef& field);
// The name and the definition of a Text field's width constraint.
std::string width_constraint_name(const FieldDef& field);
std::string width_constraint_check(const FieldDef& field);

std::string create_table_sql(const TableDef& def, std::string_view schema, std::string_view table);
std::string create_index_sql(const TableDef& def, std::string_view schema, std::string_view table, int key);

// The statements the driver runs per table, as sql_text.h documents them,
// with parameters $1, $2, ... . Beyond that: Insert and InsertNumbered
// return recno, and no row on any unique collision (a number given
// included); Update and UpdateIf change only where no other record has the
// new values of a unique key, and return recno, as Delete and DeleteIf do;
// LastNumber is the identity's sequence or a higher stored recno;
// KeepNumbers raises the identity's sequence to $1 where it is lower.
using sql::Statement;
using sql::kStatementKinds;

// Holds off every add to the table until the transaction ends (an insert's
// lock conflicts with it), so that raising the identity cannot overtake a
// number another session draws meanwhile; a sequence itself cannot be locked.
std::string lock_numbers_sql(std::string_view schema, std::string_view table);

std::string statement_sql(const TableDef& def, std::string_view schema, std::string_view table,
                          Statement kind, int key);

}  // namespace warden::store::pg
