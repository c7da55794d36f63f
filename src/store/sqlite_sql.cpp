// SQL text of the SQLite driver; see sqlite_sql.h. What both drivers write
// alike is built in sql_text.cpp.
#include "store/sqlite_sql.h"

namespace warden::store::sqlite {
namespace {

const char* const kRecno = kRecordNumberColumn;

// Parameters ?1, ?2, ...; every scan orders by recno after the key, as the
// planner then walks the key's index (which ends with the rowid) unsorted.
constexpr sql::Dialect kDialect{'?', true};

}  // namespace

std::string column_type(const FieldDef& field) {
  if (field.type == FieldType::Text) return "BLOB(" + std::to_string(field.width) + ")";
  return "INTEGER";
}

std::string create_table_sql(const TableDef& def, std::string_view table) {
  std::string out = "CREATE TABLE " + quoted(table) + " (" + kRecno +
                    " INTEGER PRIMARY KEY AUTOINCREMENT";
  for (int i = 0; i < def.field_count; ++i)
    out += ", " + sql::column(def, i) + " " + column_type(def.fields[i]);
  return out + ")";
}

std::string create_index_sql(const TableDef& def, std::string_view table, int key) {
  const KeyDef& k = def.keys[key];
  return std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX " + quoted(k.name) + " ON " +
         quoted(table) + " (" + sql::key_columns(def, key) + ")";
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
  const std::string target = quoted(table);
  switch (kind) {
    case Statement::Get:
      if (copy)
        return "SELECT " + sql::select_list(def) + " FROM " + target + " INDEXED BY " +
               quoted(records_index_name(def, key)) + " WHERE " + sql::key_equals(kDialect, def, key, 1) +
               " ORDER BY " + kRecno + " LIMIT 1";
      break;
    case Statement::LastNumber:
      // AUTOINCREMENT keeps the highest number handed out in sqlite_sequence.
      return "SELECT max(coalesce((SELECT seq FROM sqlite_sequence WHERE name = " + sql::text_literal(table) +
             "), 0), coalesce((SELECT max(" + kRecno + ") FROM " + target + "), 0))";
    default:
      break;
  }
  return sql::statement_text(kDialect, def, target, kind, key);
}

namespace {

// The values of `other_field` in the related records; the `same` values are
// ?1..?k in both subqueries of a statement.
std::string related_values(const RelationSql& r, int nonzero) {
  return sql::related_values(kDialect, *r.other_def, quoted(r.other), r.other_field, r.same, nonzero, 1);
}

}  // namespace

std::string count_related_sql(const RelationSql& r, int nonzero) {
  return sql::count_related_text(*r.def, quoted(r.table), r.field, related_values(r, nonzero),
                                 related_values(r, -1));
}

std::string unrelated_values_sql(const RelationSql& r) {
  return sql::unrelated_values_text(*r.def, quoted(r.table), r.field, related_values(r, -1));
}

}  // namespace warden::store::sqlite
