// Checking that a stored table has the layout its TableDef describes: the
// columns with their declared types, AUTOINCREMENT record numbers, and each
// key index with its columns, order, collation and uniqueness. Separate from
// the driver's operations because it reads only SQLite's own schema.
#include "store/sqlite_layout.h"

#include <vector>

#include "store/sqlite_sql.h"

namespace warden::store::sqlite {

namespace {

// Whether the index `index` of `table` stands in the file with exactly these
// columns, in order, ascending, compared bytewise, and this uniqueness.
KeyState index_state(sqlite3* db, const std::string& table, const std::string& index, bool unique_wanted,
                     const std::vector<std::string>& columns, Failure& failure) {
  sqlite3_stmt* stmt = nullptr;
  KeyState state = KeyState::Missing;
  int rc = sqlite3_prepare_v2(
      db, "SELECT \"unique\", partial FROM pragma_index_list(?1) WHERE name = ?2", -1, &stmt, nullptr);
  if (rc == SQLITE_OK) {
    // SQLITE_STATIC makes no copy: both strings must outlive the statement, which is finalized
    // before this function returns.
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, index.c_str(), -1, SQLITE_STATIC);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      bool unique = sqlite3_column_int(stmt, 0) != 0, partial = sqlite3_column_int(stmt, 1) != 0;
      // A partial index leaves rows out, so it counts as Wrong even when its uniqueness matches.
      state = (unique == unique_wanted && !partial) ? KeyState::Sound : KeyState::Wrong;
      // Folds "row found" into SQLITE_DONE, so below any other code means an error. With no row,
      // rc is already SQLITE_DONE and state stays Missing.
      rc = SQLITE_DONE;
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) failure = driver_failure(db, rc);
  if (rc != SQLITE_DONE || state != KeyState::Sound) return state;

  // index_xinfo also lists the columns SQLite appends to find the row, such as the rowid; key = 1
  // keeps only the declared ones.
  rc = sqlite3_prepare_v2(db,
                          "SELECT name, \"desc\", coll FROM pragma_index_xinfo(?1) "
                          "WHERE key = 1 ORDER BY seqno",
                          -1, &stmt, nullptr);
  size_t seen = 0;
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, index.c_str(), -1, SQLITE_STATIC);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      const char* column = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const char* collation = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 2));
      // The bounds test comes first because it guards columns[seen] when the index has more
      // columns than wanted. A null name, as for an expression column, is Wrong too.
      if (seen >= columns.size() || !column || !collation ||
          sqlite3_stricmp(column, columns[seen].c_str()) != 0 || sqlite3_column_int(stmt, 1) != 0 ||
          sqlite3_stricmp(collation, "BINARY") != 0)
        state = KeyState::Wrong;
      ++seen;
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) failure = driver_failure(db, rc);
  // Catches an index that is a correct but short prefix: wanted (a, b), stored (a) passes each row
  // check, yet seen is 1, not 2.
  if (seen != columns.size()) state = KeyState::Wrong;
  return state;
}

}  // namespace

// `key` indexes def.keys unchecked, so it must be from 0 to key_count - 1. When `failure` gets
// set, the returned state means nothing.
KeyState key_state(sqlite3* db, const TableDef& def, const std::string& table, int key,
                   Failure& failure) {
  const KeyDef& k = def.keys[key];
  std::vector<std::string> columns;
  for (int i = 0; i < k.field_count; ++i) columns.emplace_back(def.fields[k.fields[i]].name);
  return index_state(db, table, k.name, k.unique, columns, failure);
}

// Held to the same test as a key's index, but always required to be non-unique.
KeyState records_state(sqlite3* db, const TableDef& def, const std::string& table, int key,
                       Failure& failure) {
  return index_state(db, table, records_index_name(def, key), false, records_index_columns(def, key), failure);
}

Failure check_columns(sqlite3* db, const TableDef& def, const std::string& table) {
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db, "SELECT sql FROM sqlite_schema WHERE type = 'table' AND name = ?1",
                              -1, &stmt, nullptr);
  bool exists = false, autoincrement = false;
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_STATIC);
    rc = sqlite3_step(stmt);
    if (rc == SQLITE_ROW) {
      exists = true;
      // The column text belongs to the statement, so it is scanned here, before the finalize.
      const char* sql = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      // Record numbers are never reused only with AUTOINCREMENT.
      for (const char* p = sql; p && *p && !autoincrement; ++p)
        autoincrement = sqlite3_strnicmp(p, "AUTOINCREMENT", 13) == 0;
      rc = SQLITE_DONE;
    }
  }
  sqlite3_finalize(stmt);
  // Errors go first: a failed read also leaves `exists` false and would otherwise be reported as a
  // missing table.
  if (rc != SQLITE_DONE) return driver_failure(db, rc);
  if (!exists) return Failure{kFileNotFound, 0, {}};
  if (!autoincrement) return Failure{kInvalidRecordDeclaration, 0, {}};

  rc = sqlite3_prepare_v2(db, "SELECT name, type, pk FROM pragma_table_info(?1)", -1, &stmt, nullptr);
  // Marks the fields already matched, so columns may stand in any order but none can match a field
  // twice.
  std::vector<bool> found(def.field_count, false);
  bool sound = true, recno = false;
  int columns = 0;
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(stmt, 1, table.c_str(), -1, SQLITE_STATIC);
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
      ++columns;
      const char* name = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
      const char* type = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 1));
      int pk = sqlite3_column_int(stmt, 2);
      if (!name || !type) {
        sound = false;
      } else if (sqlite3_stricmp(name, kRecordNumberColumn) == 0) {
        // pk is the column's 1-based place in the primary key, 0 for none.
        recno = pk == 1 && sqlite3_stricmp(type, "INTEGER") == 0;
      } else {
        int i = 0;
        while (i < def.field_count && sqlite3_stricmp(name, def.fields[i].name) != 0) ++i;
        if (i == def.field_count || found[i] || pk != 0 ||
            sqlite3_stricmp(type, column_type(def.fields[i]).c_str()) != 0)
          sound = false;
        else
          found[i] = true;
      }
    }
  }
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) return driver_failure(db, rc);
  // The count reveals a missing field: with fields a, b, c and stored columns recno, a, b, every
  // column passes, but 3 is not 4.
  if (!sound || !recno || columns != def.field_count + 1)
    return Failure{kInvalidRecordDeclaration, 0, {}};
  return {};
}

Failure check_layout(sqlite3* db, const TableDef& def, const std::string& table) {
  Failure failure = check_columns(db, def, table);
  if (failure.code) return failure;
  for (int key = 0; key < def.key_count; ++key) {
    KeyState state = key_state(db, def, table, key, failure);
    // Checked before the state, since an unreadable schema also yields Missing and would wrongly
    // ask for a rebuild.
    if (failure.code) return failure;
    if (state != KeyState::Sound) return Failure{kKeysMustBeRebuilt, 0, {}};
  }
  return {};
}


}  // namespace warden::store::sqlite
