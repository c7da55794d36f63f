// The statement text both SQL drivers build from a TableDef: the statements
// a table handle runs, their column lists, key orders, key and keyset
// comparisons, and the literals and names in them.
//
// Separate from sqlite_sql.h and pg_sql.h because the two drivers keep a
// TableDef the same way (one column per field, the record number in column
// `recno`, one index per key) and so ask the same questions in the same
// words; what differs is passed in as a Dialect (how a parameter is
// written, whether a unique key's order names recno) or added by the
// driver around this text (the table's name, conflict clauses, RETURNING,
// how record numbers are kept). Only strings are built here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/record_store.h"

namespace warden::store::sql {

inline constexpr const char* kRecordNumberColumn = "recno";

// What one driver's SQL writes differently.
struct Dialect {
  // A parameter is this character and its number: '?' gives ?1, '$' gives $1.
  char placeholder;
  // Whether a scan in a unique key's order still orders by recno after the
  // key's fields. A unique key has no ties, so it changes no row's place;
  // the server needs it left out to walk the key's index without sorting.
  bool unique_orders_by_recno;
};

// The statements a table handle runs. Every SELECT returns recno then the
// fields in TableDef order. Parameters, with n fields and a key of m fields
// (physical order: m = 0), numbered from 1:
enum class Statement {
  Get,             // key fields = 1..m, lowest recno first
  Duplicate,       // SELECT recno: key fields = 1..m and recno <> m+1
  NextFrom,        // (key fields, recno) > (1..m, m+1) ascending, LIMIT m+2
  NextAll,         // all in ascending order, LIMIT 1
  PrevFrom,        // (key fields, recno) < (1..m, m+1) descending, LIMIT m+2
  PrevAll,         // all in descending order, LIMIT 1
  ByNumber,        // recno = 1
  Insert,          // fields = 1..n
  Update,          // fields := 1..n where recno = n+1
  UpdateIf,        // as Update, and only while the fields still equal n+2..2n+1
  Delete,          // recno = 1
  DeleteIf,        // recno = 1 and only while the fields still equal 2..n+1
  Count,           // SELECT count(*)
  InsertNumbered,  // recno = 1, fields = 2..n+1
  LastNumber,      // the highest recno handed out, deleted records included
  KeepNumbers,     // raises what hands out record numbers to 1 where it is lower
};
inline constexpr int kStatementKinds = static_cast<int>(Statement::KeepNumbers) + 1;  // KeepNumbers is the last

// `identifier` in double quotes, inner quotes doubled.
std::string quoted(std::string_view identifier);
// `text` as a string literal, inner quotes doubled.
std::string text_literal(std::string_view text);
// Parameter number `n` in the dialect's notation.
std::string param(const Dialect& dialect, int n);
// The quoted column of field `field`.
std::string column(const TableDef& def, int field);
// The number of fields of key `key`; 0 for kPhysicalOrder.
int key_width(const TableDef& def, int key);
// The quoted columns of key `key`'s fields, major first: "a, b".
std::string key_columns(const TableDef& def, int key);

// The text of statement `kind` on the table named `target` (as the driver
// names it in a statement), as documented by Statement, for every kind but
// LastNumber and KeepNumbers, which each driver keeps its own way (empty
// for them). `key` is a key number, or kPhysicalOrder for the scans in
// record-number order; kinds that do not depend on a key ignore it. What a
// driver needs beyond this text it adds around it: `before_values` goes
// between an insert's column list and its VALUES.
std::string statement_text(const Dialect& dialect, const TableDef& def, std::string_view target, Statement kind,
                           int key, std::string_view before_values = {});

// The select list every SELECT of a record returns: "recno, <fields>".
std::string select_list(const TableDef& def);
// "a = <first> AND b = <first+1>" over key `key`'s fields.
std::string key_equals(const Dialect& dialect, const TableDef& def, int key, int first);

// The values of `other_field` in the records of `other_target` (laid out by
// `other`) related to a record: those whose fields in `same` equal the
// parameters from `first` on, in that order, and, when `nonzero` >= 0,
// whose field `nonzero` is not 0. Never NULL, so NOT IN stays two-valued.
std::string related_values(const Dialect& dialect, const TableDef& other, std::string_view other_target,
                           int other_field, const std::vector<int>& same, int nonzero, int first);
// One row: how many records of `target` have field `field` among `granting`
// (a subquery's text), and how many have it outside `any`. One pass, each
// subquery's set of values made once.
std::string count_related_text(const TableDef& def, std::string_view target, int field, const std::string& granting,
                               const std::string& any);
// Rows (value, records) of the records of `target` whose field `field` is
// outside `any`, ascending by value; `value_cast` follows the value in the
// select list (the server's "::int8", so every value comes back as one type).
std::string unrelated_values_text(const TableDef& def, std::string_view target, int field, const std::string& any,
                                  std::string_view value_cast = {});

}  // namespace warden::store::sql
