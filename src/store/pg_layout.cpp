// The server-side layout check; see pg_layout.h.
#include "store/pg_layout.h"

#include "store/pg_sql.h"

namespace warden::store::pg {
namespace {

// Compares a table on the server with its TableDef: each check queries the catalogs, reads the
// answers as text and reports through a Failure whose code 0 means passed. check_layout runs
// check_columns first and then key_state for each key, stopping at the first mismatch, while
// rebuild_keys calls those two directly so that it can repair indexes. check_schema is separate
// and looks at a whole schema without a definition. No state is kept between calls.
std::string text_at(const Result& r, int row, int column) {
  int length = 0;
  const char* bytes = r.bytes(row, column, length);
  return std::string(bytes, static_cast<size_t>(length));
}

}  // namespace

Failure check_columns(Connection* c, const TableDef& def, const std::string& table) {
  Params p;
  p.text(c->schema);
  p.text(table);
  Result r;
  Failure f = run(c,
                  "SELECT c.oid::text, (has_schema_privilege(s.oid, 'USAGE') AND has_table_privilege(c.oid, 'SELECT') "
                  "AND has_table_privilege(c.oid, 'INSERT') AND has_table_privilege(c.oid, 'UPDATE') "
                  "AND has_table_privilege(c.oid, 'DELETE'))::text "
                  "FROM pg_class c JOIN pg_namespace s ON s.oid = c.relnamespace "
                  "WHERE s.nspname = $1 AND c.relname = $2 AND c.relkind IN ('r', 'p')",
                  p, r);
  if (f.code) return f;
  // No row covers a missing schema, a missing table and a relation of another kind, such as a
  // view.
  if (r.rows() == 0) return Failure{kFileNotFound, 0, {}, {}};
  // Copied out because r is reused by the later queries, and kept in a local because q only points
  // at it through both of them.
  const std::string oid = text_at(r, 0, 0);
  // A table this role may not read or change is refused at open, as an
  // unreadable or read-only data file is: the server says why, through
  // statements of each kind that touch no row.
  if (text_at(r, 0, 1) != "true" && def.field_count > 0) {
    const std::string t = qualified(c->schema, table), column = quoted(def.fields[0].name);
    // The server checks privileges when a statement starts, before it looks for rows, so LIMIT 0
    // and WHERE false still bring out the refusal. If none of the four is refused, the check goes
    // on.
    f = exec(c, "SELECT FROM " + t + " LIMIT 0; INSERT INTO " + t + " (" + column + ") SELECT NULL WHERE false; " +
                    "UPDATE " + t + " SET " + column + " = " + column + " WHERE false; DELETE FROM " + t +
                    " WHERE false");
    if (f.code) return f;
  }

  Params q;
  q.text(oid);
  // System columns (attnum below 1) and dropped ones are left out. The last value is 1 only when
  // the column alone forms the primary key.
  f = run(c,
          "SELECT a.attname::text, format_type(a.atttypid, a.atttypmod), a.attidentity::text, "
          "(SELECT count(*) FROM pg_index i WHERE i.indrelid = a.attrelid AND i.indisprimary "
          "AND i.indnatts = 1 AND i.indkey[0] = a.attnum)::text "
          "FROM pg_attribute a WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped",
          q, r);
  if (f.code) return f;
  std::vector<bool> found(def.field_count, false);
  bool sound = true, recno = false;
  // The rows come in no fixed order, so columns are matched by name and their order in the table
  // does not matter.
  for (int row = 0; row < r.rows(); ++row) {
    const std::string name = text_at(r, row, 0), type = text_at(r, row, 1);
    if (name == kRecordNumberColumn) {
      // Identity numbers come from a sequence, which never goes back.
      const std::string identity = text_at(r, row, 2);
      recno = type == "bigint" && (identity == "a" || identity == "d") && text_at(r, row, 3) == "1";
      continue;
    }
    int i = 0;
    while (i < def.field_count && name != def.fields[i].name) ++i;
    // The first test must stay first: it keeps found[i] within range for a column the definition
    // does not have.
    if (i == def.field_count || found[i] || type != column_type(def.fields[i]))
      sound = false;
    else
      found[i] = true;
  }
  // The row count catches missing fields. With three fields, a table holding two of them and the
  // record number gives 3 rows, not 4, and is refused although each row matched.
  if (!sound || !recno || r.rows() != def.field_count + 1) return Failure{kInvalidRecordDeclaration, 0, {}, {}};

  // A Text field's width is its check constraint.
  f = run(c, "SELECT conname::text, pg_get_constraintdef(oid) FROM pg_constraint "
             "WHERE conrelid = $1::oid AND contype = 'c'",
          q, r);
  if (f.code) return f;
  for (int i = 0; i < def.field_count; ++i) {
    const FieldDef& field = def.fields[i];
    if (field.type != FieldType::Text) continue;
    bool held = false;
    // Name and text must match in the same row: a field `name` of width 8 needs name_width reading
    // CHECK ((octet_length(name) = 8)). Other check constraints are ignored.
    for (int row = 0; row < r.rows() && !held; ++row)
      held = text_at(r, row, 0) == width_constraint_name(field) &&
             text_at(r, row, 1) == width_constraint_check(field);
    if (!held) return Failure{kInvalidRecordDeclaration, 0, {}, {}};
  }
  return {};
}

// Missing is also returned when the query fails, so callers must look at `failure` before the
// state.
KeyState key_state(Connection* c, const TableDef& def, const std::string& table, int key, Failure& failure) {
  const KeyDef& k = def.keys[key];
  Params p;
  p.text(c->schema);
  // Params keeps a pointer to the text, so this string has to live until run() returns.
  const std::string index = k.name;
  p.text(index);
  p.text(table);
  Result r;
  // WITH ORDINALITY keeps the columns in index order. An index of that name on another table gives
  // no row and counts as Missing.
  failure = run(c,
                "SELECT i.indisunique::text, (i.indpred IS NULL AND i.indexprs IS NULL AND i.indisvalid)::text, "
                "i.indoption::text, array_to_string(ARRAY(SELECT a.attname FROM unnest(i.indkey::int2[]) "
                "WITH ORDINALITY k(n, o) JOIN pg_attribute a ON a.attrelid = i.indrelid AND a.attnum = k.n "
                "ORDER BY k.o), ',') "
                "FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid "
                "JOIN pg_namespace s ON s.oid = x.relnamespace JOIN pg_class t ON t.oid = i.indrelid "
                "WHERE s.nspname = $1 AND x.relname = $2 AND t.relname = $3",
                p, r);
  if (failure.code) return KeyState::Missing;
  if (r.rows() == 0) return KeyState::Missing;
  std::string columns;
  for (int i = 0; i < k.field_count; ++i) columns += (i ? "," : "") + std::string(def.fields[k.fields[i]].name);
  // Mirrors create_index_sql: a duplicate key on a and b must list a, b and then the record
  // number, a unique one just a and b.
  if (!k.unique) columns += std::string(",") + kRecordNumberColumn;
  const bool unique = text_at(r, 0, 0) == "true";
  const bool plain = text_at(r, 0, 1) == "true";
  // indoption holds one number per key column, with bits for descending and nulls first. "0 0"
  // passes, while "0 3" has a descending second column and fails.
  const bool ascending = text_at(r, 0, 2).find_first_not_of("0 ") == std::string::npos;
  return unique == k.unique && plain && ascending && text_at(r, 0, 3) == columns ? KeyState::Sound : KeyState::Wrong;
}

Failure check_layout(Connection* c, const TableDef& def, const std::string& table) {
  Failure failure = check_columns(c, def, table);
  if (failure.code) return failure;
  for (int key = 0; key < def.key_count; ++key) {
    KeyState state = key_state(c, def, table, key, failure);
    if (failure.code) return failure;
    // Missing and Wrong give the same code here; rebuild_keys tells them apart, since it must drop
    // a Wrong index before creating it anew.
    if (state != KeyState::Sound) return Failure{kKeysMustBeRebuilt, 0, {}, {}};
  }
  return {};
}

Failure check_schema(Connection* c, std::vector<std::string>& problems) {
  Params p;
  p.text(c->schema);
  Result r;
  Failure f = run(c, "SELECT count(*)::text FROM pg_namespace WHERE nspname = $1", p, r);
  if (f.code) return f;
  // count(*) gives one row even for an unknown schema, so it is the value that decides.
  if (r.rows() != 1 || text_at(r, 0, 0) != "1") return Failure{kFileNotFound, 0, {}, {}};
  // An interrupted CREATE INDEX CONCURRENTLY, for example, leaves such an index behind.
  f = run(c,
          "SELECT x.relname::text, t.relname::text FROM pg_index i JOIN pg_class x ON x.oid = i.indexrelid "
          "JOIN pg_class t ON t.oid = i.indrelid JOIN pg_namespace s ON s.oid = x.relnamespace "
          "WHERE s.nspname = $1 AND NOT (i.indisvalid AND i.indisready) ORDER BY 1",
          p, r);
  if (f.code) return f;
  for (int row = 0; row < r.rows(); ++row)
    problems.push_back("index " + text_at(r, row, 0) + " of table " + text_at(r, row, 1) +
                       " is not valid (rebuild the keys)");
  // Still code 0 when problems were found: the caller has to look at the list, which is appended
  // to and not cleared here.
  return {};
}

}  // namespace warden::store::pg
