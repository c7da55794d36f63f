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
#include <vector>

#include "store/record_store.h"
#include "store/sql_text.h"

namespace warden::store::sqlite {

using sql::kRecordNumberColumn;
using sql::quoted;

// The declared type a field's column must have ("BLOB(8)", "INTEGER").
std::string column_type(const FieldDef& field);

std::string create_table_sql(const TableDef& def, std::string_view table);
std::string create_index_sql(const TableDef& def, std::string_view table, int key);

// A key that keeps its records has a second index, "<key name>_records",
// not unique, on the key's fields, recno, then every other field in
// TableDef order: it covers every statement that scans in the key's order,
// so SQLite reads the rows from it, in key order, and not from the table.
std::string records_index_name(const TableDef& def, int key);
// The index's columns, in order.
std::vector<std::string> records_index_columns(const TableDef& def, int key);
std::string create_records_index_sql(const TableDef& def, std::string_view table, int key);

// The statements the driver keeps prepared per table, as sql_text.h
// documents them, with parameters ?1, ?2, ... . LastNumber reads the highest
// number AUTOINCREMENT handed out from sqlite_sequence; KeepNumbers is no
// statement here (sqlite_sequence has no unique name to upsert on, so the
// driver raises it with statements of its own).
using sql::Statement;
using sql::kStatementKinds;

// `key` is a key number, or kPhysicalOrder for the scans in record-number
// order; statements that do not depend on a key ignore it. With `copy` (the
// key keeps its records and the file has the copy) Get reads the copy alone;
// SQLite's planner takes it for the scans by itself, as they cover it.
std::string statement_sql(const TableDef& def, std::string_view table, Statement kind, int key,
                          bool copy = false);

// The two statements behind count_related() and unrelated_values(): number
// field `field` of `table` against `other_field` of `other`, the fields in
// `same` of `other` bound to ?1..?k in that order. Both read `table` once,
// probing the set of related values the subquery makes once.
struct RelationSql {
  const TableDef* def;
  std::string_view table;
  int field;
  const TableDef* other_def;
  std::string_view other;
  int other_field;
  std::vector<int> same;
};
// One row: the records related to a record whose `nonzero` field is not 0,
// and the records related to none.
std::string count_related_sql(const RelationSql& relation, int nonzero);
// Rows (value, records) of the unrelated records, ascending by value.
std::string unrelated_values_sql(const RelationSql& relation);

}  // namespace warden::store::sqlite
