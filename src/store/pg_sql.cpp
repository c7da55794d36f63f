// SQL text of the PostgreSQL driver; see pg_sql.h. What both drivers write
// alike is built in sql_text.cpp.
#include "store/pg_sql.h"

namespace warden::store::pg {
namespace {

// Builds the driver's SQL from a TableDef and the schema and table names, without a connection or
// stored state. statement_sql takes the shared text from sql::statement_text and adds the conflict
// handling, collision guards and RETURNING, but writes the two sequence statements itself. The
// column type and width constraint texts serve both table creation and the layout check, so
// changing them also changes which existing tables are accepted.
const char* const kRecno = kRecordNumberColumn;

std::string param(int n) { return sql::param(kDialect, n); }

// The identity sequence that hands out a table's record numbers.
std::string sequence_of(const std::string& target) {
  // The function parses its first argument as an identifier, so the already quoted name goes
  // inside a literal.
  return "pg_get_serial_sequence(" + sql::text_literal(target) + ", '" + kRecno + "')::regclass";
}

// " AND NOT EXISTS (...)" for each unique key: no other record holds the
// new values ($1..$n by field) of that key.
std::string no_collision(const TableDef& def, const std::string& target, int recno_param) {
  std::string out;
  for (int key = 0; key < def.key_count; ++key) {
    const KeyDef& k = def.keys[key];
    if (!k.unique) continue;
    out += " AND NOT EXISTS (SELECT 1 FROM " + target + " o WHERE ";
    // Parameters are numbered by field, not by place in the key: with three fields, a key on the
    // third compares with $3 and the record number is $4.
    for (int i = 0; i < k.field_count; ++i)
      out += "o." + sql::column(def, k.fields[i]) + " = " + param(k.fields[i] + 1) + " AND ";
    // Without this, a record rewritten with its key unchanged would collide with itself.
    out += std::string("o.") + kRecno + " <> " + param(recno_param) + ")";
  }
  return out;
}

}  // namespace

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
    out += ", " + sql::column(def, i) + " " + column_type(f) + " NOT NULL";
    if (f.type == FieldType::Text)
      out += " CONSTRAINT " + quoted(width_constraint_name(f)) + " " + width_constraint_check(f);
  }
  return out + ")";
}

std::string create_index_sql(const TableDef& def, std::string_view schema, std::string_view table, int key) {
  const KeyDef& k = def.keys[key];
  // The index name takes no schema: the server puts an index in its table's schema.
  return std::string("CREATE ") + (k.unique ? "UNIQUE " : "") + "INDEX " + quoted(k.name) + " ON " +
         qualified(schema, table) + " (" + sql::key_columns(def, key) +
         (k.unique ? std::string() : std::string(", ") + kRecno) + ")";
}

std::string lock_numbers_sql(std::string_view schema, std::string_view table) {
  // Lasts only as long as its transaction, so callers open a WriteScope first. Plain reads are not
  // held up.
  return "LOCK TABLE " + qualified(schema, table) + " IN SHARE ROW EXCLUSIVE MODE";
}

std::string statement_sql(const TableDef& def, std::string_view schema, std::string_view table,
                          Statement kind, int key) {
  const std::string target = qualified(schema, table);
  const std::string returning = std::string(" RETURNING ") + kRecno;
  const std::string text = sql::statement_text(kDialect, def, target, kind, key,
                                               kind == Statement::InsertNumbered ? " OVERRIDING SYSTEM VALUE" : "");
  switch (kind) {
    case Statement::Insert:
    case Statement::InsertNumbered:
      // With no conflict target, this covers every unique index and the primary key. A skipped row
      // raises no error, which would abort a surrounding batch; insert() sees the empty result and
      // looks for the key.
      return text + " ON CONFLICT DO NOTHING" + returning;
    case Statement::Update:
    case Statement::UpdateIf:
      // Matches the binding order in put(): new values first, then the record number at
      // field_count + 1, then any watched values.
      return text + no_collision(def, target, def.field_count + 1) + returning;
    case Statement::Delete:
    case Statement::DeleteIf:
      return text + returning;
    case Statement::LastNumber:
      // Both parts can be NULL, for an unused sequence or an empty table, and then count as 0.
      // Sequence 7 with highest record 5 gives 7.
      return "SELECT greatest(coalesce(pg_sequence_last_value(" + sequence_of(target) + "), 0), coalesce((SELECT max(" +
             kRecno + ") FROM " + target + "), 0))";
    case Statement::KeepNumbers:
      // With the sequence at 7, $1 = 5 selects no row and changes nothing; $1 = 12 makes the next
      // add draw 13.
      return "SELECT setval(" + sequence_of(target) + ", $1) WHERE $1 > coalesce(pg_sequence_last_value(" +
             sequence_of(target) + "), 0)";
    default:
      return text;
  }
}

}  // namespace warden::store::pg
