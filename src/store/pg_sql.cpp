// SQL text of the PostgreSQL driver; see pg_sql.h.
#include "store/pg_sql.h"

namespace warden::store::pg {
namespace {

const char* const kRecno = kRecordNumberColumn;

std::string column(const TableDef& def, int field) { return quoted(def.fields[field].name); }

std::string param(int n) { return "$" + std::to_string(n); }

// The identity sequence that hands out a table's record numbers.
std::string sequence_of(const std::string& target) {
  std::string literal;
  for (char c : target) literal += c == '\'' ? std::string("''") : std::string(1, c);
  return "pg_get_serial_sequence('" + literal + "', '" + kRecno + "')::regclass";
}

std::string select_list(const TableDef& def) {
  std::string out = kRecno;
  for (int i = 0; i < def.field_count; ++i) out += ", " + column(def, i);
  return out;
}

// The order of a scan: the key's fields, then recno, which only a duplicate
// key needs (a unique key has no ties), so the key's index gives the order.
std::string key_order(const TableDef& def, int key, bool descending) {
  const char* dir = descending ? " DESC" : "";
  std::string out;
  if (key != kPhysicalOrder) {
    const KeyDef& k = def.keys[key];
    for (int i = 0; i < k.field_count; ++i) {
      if (i) out += ", ";
      out += column(def, k.fields[i]) + dir;
    }
    if (k.unique) return out;
    out += ", ";
  }
  return out + kRecno + dir;
}

// "a = $first AND b = $first+1" over the key's fields, with a column prefix.
std::string key_equals(const TableDef& def, int key, int first, const std::string& prefix = {}) {
  const KeyDef& k = def.keys[key];
  std::string out;
  for (int i = 0; i < k.field_count; ++i) {
    if (i) out += " AND ";
    out += prefix + column(def, k.fields[i]) + " = " + param(first + i);
  }
  return out;
}

// " AND a = $first AND ..." over every field, for the changed-meanwhile checks.
std::string fields_equal(const TableDef& def, int first) {
  std::string out;
  for (int i = 0; i < def.field_count; ++i) out += " AND " + column(def, i) + " = " + param(first + i);
  return out;
}

// The keyset bound of a scan: a row value over the key fields and recno.
// The server seeks the key's index on the leading fields of the row value.
std::string scan_bound(const TableDef& def, int key, const char* op) {
  if (key == kPhysicalOrder) return std::string(kRecno) + " " + op + " $1";
  const KeyDef& k = def.keys[key];
  std::string columns, params;
  for (int i = 0; i < k.field_count; ++i) {
    columns += column(def, k.fields[i]) + ", ";
    params += param(i + 1) + ", ";
  }
  return "(" + columns + kRecno + ") " + op + " (" + params + param(k.field_count + 1) + ")";
}

int key_width(const TableDef& def, int key) { return key == kPhysicalOrder ? 0 : def.keys[key].field_count; }

// " AND NOT EXISTS (...)" for each unique key: no other record holds the
// new values ($1..$n by field) of that key.
std::string no_collision(const TableDef& def, const std::string& target, int recno_param) {
  std::string out;
  for (int key = 0; key < def.key_count; ++key) {
    const KeyDef& k = def.keys[key];
    if (!k.unique) continue;
    out += " AND NOT EXISTS (SELECT 1 FROM " + target + " o WHERE ";
    for (int i = 0; i < k.field_count; ++i)
      out += "o." + column(def, k.fields[i]) + " = " + param(k.fields[i] + 1) + " AND ";
    out += std::string("o.") + kRecno + " <> " + param(recno_param) + ")";
  }
  return out;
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

std::string qualified(std::string_view schema, std::string_view table) {
  return quoted(schema) + "." + quoted(table);
}

std::string column_type(const FieldDef& field) {
  switch (field.type) {
    case FieldType::Text: return "bytea";
    case FieldType::Short: return "smallint";
    case FieldType::Long: return "integer";
  }
  return {};
}

std::string width_constraint_name(const FieldDef& field) { return std::string(field.name) + "_width"; }

std::string width_constraint_check(const FieldDef& field) {
  // As the server prints it back, so the layout check can compare texts.
  return "CHECK ((octet_length(" + std::string(field.name) + ") = " + std::to_string(field.width) + "))";
}

std::string create_table_sql(const TableDef& def, std::string_view schema, std::string_view table) {
  std::string out = "CREATE TABLE " + qualified(schema, table) + " (" + kRecno +
                    " bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY";
  for (int i = 0; i < def.field_count; ++i) {
    const FieldDef& f = def.fields[i];
    out += ", " + column(def, i) + " " + column_type(f) + " NOT NULL";
    if (f.type == FieldType::Text)
      out += " CONSTRAINT " + quoted(width_constraint_name(f)) + " " + width_constraint_check(f);
  }
  return out + ")";
}

std::string create_index_sql(const TableDef& def, std::string_view schema, std::string_view table, int key) {
  const KeyDef& k = def.keys[key];
  std::string out = std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX " + quoted(k.name) +
                    " ON " + qualified(schema, table) + " (";
  for (int i = 0; i < k.field_count; ++i) {
    if (i) out += ", ";
    out += column(def, k.fields[i]);
  }
  if (!k.unique) out += std::string(", ") + kRecno;
  return out + ")";
}

std::string lock_numbers_sql(std::string_view schema, std::string_view table) {
  return "LOCK TABLE " + qualified(schema, table) + " IN SHARE ROW EXCLUSIVE MODE";
}

std::string statement_sql(const TableDef& def, std::string_view schema, std::string_view table,
                          Statement kind, int key) {
  const std::string target = qualified(schema, table);
  const std::string from = " FROM " + target;
  const std::string select = "SELECT " + select_list(def) + from;
  const int n = def.field_count;
  const int m = key_width(def, key);
  switch (kind) {
    case Statement::Get:
      return select + " WHERE " + key_equals(def, key, 1) + " ORDER BY " + kRecno + " LIMIT 1";
    case Statement::Duplicate:
      return std::string("SELECT ") + kRecno + from + " WHERE " + key_equals(def, key, 1) + " AND " +
             kRecno + " <> " + param(m + 1) + " LIMIT 1";
    case Statement::NextFrom:
      return select + " WHERE " + scan_bound(def, key, ">") + " ORDER BY " + key_order(def, key, false) +
             " LIMIT " + param(m + 2);
    case Statement::NextAll:
      return select + " ORDER BY " + key_order(def, key, false) + " LIMIT $1";
    case Statement::PrevFrom:
      return select + " WHERE " + scan_bound(def, key, "<") + " ORDER BY " + key_order(def, key, true) +
             " LIMIT " + param(m + 2);
    case Statement::PrevAll:
      return select + " ORDER BY " + key_order(def, key, true) + " LIMIT $1";
    case Statement::ByNumber:
      return select + " WHERE " + kRecno + " = $1";
    case Statement::Insert: {
      std::string columns, params;
      for (int i = 0; i < n; ++i) {
        if (i) columns += ", ", params += ", ";
        columns += column(def, i);
        params += param(i + 1);
      }
      return "INSERT INTO " + target + " (" + columns + ") VALUES (" + params +
             ") ON CONFLICT DO NOTHING RETURNING " + kRecno;
    }
    case Statement::Update:
    case Statement::UpdateIf: {
      std::string out = "UPDATE " + target + " SET ";
      for (int i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += column(def, i) + " = " + param(i + 1);
      }
      out += std::string(" WHERE ") + kRecno + " = " + param(n + 1);
      if (kind == Statement::UpdateIf) out += fields_equal(def, n + 2);
      return out + no_collision(def, target, n + 1) + " RETURNING " + kRecno;
    }
    case Statement::Delete:
      return "DELETE" + from + " WHERE " + kRecno + " = $1 RETURNING " + kRecno;
    case Statement::DeleteIf:
      return "DELETE" + from + " WHERE " + kRecno + " = $1" + fields_equal(def, 2) + " RETURNING " + kRecno;
    case Statement::Count:
      return "SELECT count(*)" + from;
    case Statement::InsertNumbered: {
      std::string columns = kRecno, params = "$1";
      for (int i = 0; i < n; ++i) {
        columns += ", " + column(def, i);
        params += ", " + param(i + 2);
      }
      return "INSERT INTO " + target + " (" + columns + ") OVERRIDING SYSTEM VALUE VALUES (" + params +
             ") ON CONFLICT DO NOTHING RETURNING " + kRecno;
    }
    case Statement::LastNumber:
      return "SELECT greatest(coalesce(pg_sequence_last_value(" + sequence_of(target) + "), 0), coalesce((SELECT max(" +
             kRecno + ")" + from + "), 0))";
    case Statement::KeepNumbers:
      return "SELECT setval(" + sequence_of(target) + ", $1) WHERE $1 > coalesce(pg_sequence_last_value(" +
             sequence_of(target) + "), 0)";
  }
  return {};
}

}  // namespace warden::store::pg
