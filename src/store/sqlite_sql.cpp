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

std::string records_index_name(const TableDef& def, int key) {
  return std::string(def.keys[key].name) + "_records";
}

std::vector<std::string> records_index_columns(const TableDef& def, int key) {
  const KeyDef& k = def.keys[key];
  std::vector<std::string> columns;
  std::vector<bool> in_key(def.field_count, false);
  for (int i = 0; i < k.field_count; ++i) {
    columns.emplace_back(def.fields[k.fields[i]].name);
    in_key[k.fields[i]] = true;
  }
  columns.emplace_back(kRecno);
  for (int i = 0; i < def.field_count; ++i)
    if (!in_key[i]) columns.emplace_back(def.fields[i].name);
  return columns;
}

std::string create_records_index_sql(const TableDef& def, std::string_view table, int key) {
  std::string out = "CREATE INDEX " + quoted(records_index_name(def, key)) + " ON " + quoted(table) + " (";
  const std::vector<std::string> columns = records_index_columns(def, key);
  for (size_t i = 0; i < columns.size(); ++i) out += (i ? ", " : "") + quoted(columns[i]);
  return out + ")";
}

std::string statement_sql(const TableDef& def, std::string_view table, Statement kind, int key, bool copy) {
  const std::string from = " FROM " + quoted(table);
  const std::string select = "SELECT " + select_list(def) + from;
  const int n = def.field_count;
  const std::string m1 = std::to_string(key_width(def, key) + 1);
  const std::string m2 = std::to_string(key_width(def, key) + 2);
  switch (kind) {
    case Statement::Get:
      if (copy) return select + " INDEXED BY " + quoted(records_index_name(def, key)) + " WHERE " +
                       key_equals(def, key, 1) + " ORDER BY " + kRecno + " LIMIT 1";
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

namespace {

// The values of `other_field` in the related records (and, with `nonzero`,
// only where that field is not 0). Never NULL, so NOT IN stays two-valued.
std::string related_values(const RelationSql& r, int nonzero) {
  std::string out = "SELECT " + field_column(*r.other_def, r.other_field) + " FROM " + quoted(r.other) +
                    " WHERE " + field_column(*r.other_def, r.other_field) + " IS NOT NULL";
  for (size_t i = 0; i < r.same.size(); ++i)
    out += " AND " + field_column(*r.other_def, r.same[i]) + " = ?" + std::to_string(i + 1);
  if (nonzero >= 0) out += " AND " + field_column(*r.other_def, nonzero) + " <> 0";
  return out;
}

}  // namespace

std::string count_related_sql(const RelationSql& r, int nonzero) {
  const std::string field = field_column(*r.def, r.field);
  return "SELECT count(*) FILTER (WHERE " + field + " IN (" + related_values(r, nonzero) +
         ")), count(*) FILTER (WHERE " + field + " NOT IN (" + related_values(r, -1) + ")) FROM " +
         quoted(r.table);
}

std::string unrelated_values_sql(const RelationSql& r) {
  const std::string field = field_column(*r.def, r.field);
  return "SELECT " + field + ", count(*) FROM " + quoted(r.table) + " WHERE " + field + " NOT IN (" +
         related_values(r, -1) + ") GROUP BY " + field + " ORDER BY " + field;
}

}  // namespace warden::store::sqlite
