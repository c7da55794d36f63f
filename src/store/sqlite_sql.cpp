// SQL text of the SQLite driver; see sqlite_sql.h.
#include "store/sqlite_sql.h"

namespace warden::store::sqlite {
namespace {

const char* const kRecno = kRecordNumberColumn;

// `text` as an SQL string literal.
std::string text_literal(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string field_column(const TableDef& def, int field) {
  return quoted(def.fields[field].name);
}

std::string select_list(const TableDef& def) {
  std::string out = kRecno;
  for (int i = 0; i < def.field_count; ++i) out += ", " + field_column(def, i);
  return out;
}

// "a, b, recno" or, descending, "a DESC, b DESC, recno DESC".
std::string key_order(const TableDef& def, int key, bool descending) {
  const char* dir = descending ? " DESC" : "";
  std::string out;
  if (key != kPhysicalOrder) {
    const KeyDef& k = def.keys[key];
    for (int i = 0; i < k.field_count; ++i) out += field_column(def, k.fields[i]) + dir + ", ";
  }
  return out + kRecno + dir;
}

// "a = ?first AND b = ?first+1" over the key's fields.
std::string key_equals(const TableDef& def, int key, int first) {
  const KeyDef& k = def.keys[key];
  std::string out;
  for (int i = 0; i < k.field_count; ++i) {
    if (i) out += " AND ";
    out += field_column(def, k.fields[i]) + " = ?" + std::to_string(first + i);
  }
  return out;
}

// "a = ?first AND ..." over every field, for the changed-meanwhile checks.
std::string fields_equal(const TableDef& def, int first) {
  std::string out;
  for (int i = 0; i < def.field_count; ++i)
    out += " AND " + field_column(def, i) + " = ?" + std::to_string(first + i);
  return out;
}

// The keyset bound of a scan: a row value over the key fields and recno.
// SQLite seeks the index on the key fields and filters recno only among
// equal keys, so a step costs one index seek whatever the table size.
std::string scan_bound(const TableDef& def, int key, const char* op) {
  if (key == kPhysicalOrder) return std::string(kRecno) + " " + op + " ?1";
  const KeyDef& k = def.keys[key];
  std::string columns, params;
  for (int i = 0; i < k.field_count; ++i) {
    columns += field_column(def, k.fields[i]) + ", ";
    params += "?" + std::to_string(i + 1) + ", ";
  }
  return "(" + columns + kRecno + ") " + op + " (" + params + "?" +
         std::to_string(k.field_count + 1) + ")";
}

int key_width(const TableDef& def, int key) {
  return key == kPhysicalOrder ? 0 : def.keys[key].field_count;
}

}  // namespace

std::string quoted(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string column_type(const FieldDef& field) {
  if (field.type == FieldType::Text) return "BLOB(" + std::to_string(field.width) + ")";
  return "INTEGER";
}

std::string create_table_sql(const TableDef& def, std::string_view table) {
  std::string out = "CREATE TABLE " + quoted(table) + " (" + kRecno +
                    " INTEGER PRIMARY KEY AUTOINCREMENT";
  for (int i = 0; i < def.field_count; ++i)
    out += ", " + field_column(def, i) + " " + column_type(def.fields[i]);
  return out + ")";
}

std::string create_index_sql(const TableDef& def, std::string_view table, int key) {
  const KeyDef& k = def.keys[key];
  std::string out = std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX " +
                    quoted(k.name) + " ON " + quoted(table) + " (";
  for (int i = 0; i < k.field_count; ++i) {
    if (i) out += ", ";
    out += field_column(def, k.fields[i]);
  }
  return out + ")";
}

std::string statement_sql(const TableDef& def, std::string_view table, Statement kind, int key) {
  const std::string from = " FROM " + quoted(table);
  const std::string select = "SELECT " + select_list(def) + from;
  const int n = def.field_count;
  const std::string m1 = std::to_string(key_width(def, key) + 1);
  const std::string m2 = std::to_string(key_width(def, key) + 2);
  switch (kind) {
    case Statement::Get:
      return select + " WHERE " + key_equals(def, key, 1) + " ORDER BY " + kRecno + " LIMIT 1";
    case Statement::Duplicate:
      return std::string("SELECT ") + kRecno + from + " WHERE " + key_equals(def, key, 1) +
             " AND " + kRecno + " <> ?" + m1 + " LIMIT 1";
    case Statement::NextFrom:
      return select + " WHERE " + scan_bound(def, key, ">") + " ORDER BY " +
             key_order(def, key, false) + " LIMIT ?" + m2;
    case Statement::NextAll:
      return select + " ORDER BY " + key_order(def, key, false) + " LIMIT ?1";
    case Statement::PrevFrom:
      return select + " WHERE " + scan_bound(def, key, "<") + " ORDER BY " +
             key_order(def, key, true) + " LIMIT ?" + m2;
    case Statement::PrevAll:
      return select + " ORDER BY " + key_order(def, key, true) + " LIMIT ?1";
    case Statement::ByNumber:
      return select + " WHERE " + kRecno + " = ?1";
    case Statement::Insert: {
      std::string columns, params;
      for (int i = 0; i < n; ++i) {
        if (i) columns += ", ", params += ", ";
        columns += field_column(def, i);
        params += "?" + std::to_string(i + 1);
      }
      return "INSERT INTO " + quoted(table) + " (" + columns + ") VALUES (" + params + ")";
    }
    case Statement::Update:
    case Statement::UpdateIf: {
      std::string out = "UPDATE " + quoted(table) + " SET ";
      for (int i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += field_column(def, i) + " = ?" + std::to_string(i + 1);
      }
      out += std::string(" WHERE ") + kRecno + " = ?" + std::to_string(n + 1);
      if (kind == Statement::UpdateIf) out += fields_equal(def, n + 2);
      return out;
    }
    case Statement::Delete:
      return "DELETE" + from + " WHERE " + kRecno + " = ?1";
    case Statement::DeleteIf:
      return "DELETE" + from + " WHERE " + kRecno + " = ?1" + fields_equal(def, 2);
    case Statement::Count:
      return "SELECT count(*)" + from;
    case Statement::InsertNumbered: {
      std::string columns = kRecno, params = "?1";
      for (int i = 0; i < n; ++i) {
        columns += ", " + field_column(def, i);
        params += ", ?" + std::to_string(i + 2);
      }
      return "INSERT INTO " + quoted(table) + " (" + columns + ") VALUES (" + params + ")";
    }
    case Statement::LastNumber:
      // AUTOINCREMENT keeps the highest number handed out in sqlite_sequence.
      return "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = " + text_literal(table) +
             "), 0), coalesce((SELECT max(" + kRecno + ")" + from + "), 0))";
  }
  return {};
}

}  // namespace warden::store::sqlite
