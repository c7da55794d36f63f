// Checking a table kept on the server against its definition: columns and
// their types, the identity record number, the width constraints and each
// key index. Part of the PostgreSQL driver only; it reads the server's
// catalogs and nothing else.
#pragma once

#include <string>
#include <vector>

#include "store/pg_connection.h"
#include "store/record_store.h"

namespace warden::store::pg {

// 0, 2 (no such schema or table), 47 (columns, types or widths differ, or
// record numbers could be reused) or 90 (also when this role may not read,
// add, change or delete the table's records: the server's refusal).
Failure check_columns(Connection* c, const TableDef& def, const std::string& table);

enum class KeyState { Sound, Missing, Wrong };

// Whether key index `key` of `def` stands on the server as defined (its
// columns in order, ascending, unique where the key is, valid, no
// predicate); `failure` receives the server's error when it cannot be read.
KeyState key_state(Connection* c, const TableDef& def, const std::string& table, int key, Failure& failure);

// 0 when the table has the layout of `def`; else 2, 47, 46 or 90.
Failure check_layout(Connection* c, const TableDef& def, const std::string& table);

// What is wrong in the schema as a whole (invalid indexes), one text each.
Failure check_schema(Connection* c, std::vector<std::string>& problems);

}  // namespace warden::store::pg
