// Checking a stored table's layout against its definition (see
// sqlite_layout.cpp). Part of the SQLite driver only.
#pragma once

#include <sqlite3.h>

#include <string>

#include "store/record_store.h"
#include "store/sqlite_connection.h"

namespace warden::store::sqlite {

// 0, 2 (no such table), 47 (columns differ, or record numbers could be
// reused) or 90: the table's columns alone.
Failure check_columns(sqlite3* db, const TableDef& def, const std::string& table);

enum class KeyState { Sound, Missing, Wrong };

// Whether key index `key` of `def` stands in the file as defined; `failure`
// receives SQLite's error when it cannot be read.
KeyState key_state(sqlite3* db, const TableDef& def, const std::string& table, int key,
                   Failure& failure);

// The same for the record copy of a key that keeps its records (see
// sqlite_sql.h). The layout check leaves it out: a file works without it.
KeyState records_state(sqlite3* db, const TableDef& def, const std::string& table, int key,
                       Failure& failure);

// 0 when `table` in `db` has the layout of `def`; 2 when there is no such
// table, 47 when its columns differ (or record numbers could be reused),
// 46 when a key index is missing or different, 90 with SQLite's error.
Failure check_layout(sqlite3* db, const TableDef& def, const std::string& table);

}  // namespace warden::store::sqlite
