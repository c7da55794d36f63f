// Statement text shared by the SQL drivers; see sql_text.h.
#include "store/sql_text.h"

namespace warden::store::sql {
namespace {

// Builds the SQL text for reading and changing one table by key or record number, without running
// it. statement_text picks the form and assembles it from the smaller helpers, while Dialect
// supplies the placeholder and says whether a unique key's order still needs recno. Parameter
// numbers are fixed here, so the code that binds values must follow the same layout: in a bounded
// scan the key's fields, then recno, then the limit.
const char* const kRecno = kRecordNumberColumn;

// "a, b, recno" or, descending, "a DESC, b DESC, recno DESC"; recno left
// out after a unique key's fields where the dialect says so.
std::string key_order(const Dialect& d, const TableDef& def, int key, bool descending) {
  const char* dir = descending ? " DESC" : "";
  std::string out;
  if (key != kPhysicalOrder) {
    const KeyDef& k = def.keys[key];
    for (int i = 0; i < k.field_count; ++i) {
      if (i) out += ", ";
      out += column(def, k.fields[i]) + dir;
    }
    // A unique key leaves no ties for recno to settle, so the order is complete without it unless
    // the dialect asks for it.
    if (k.unique && !d.unique_orders_by_recno) return out;
    out += ", ";
  }
  return out + kRecno + dir;
}

// " AND a = <first> AND ..." over every field, for the changed-meanwhile checks.
std::string fields_equal(const Dialect& d, const TableDef& def, int first) {
  std::string out;
  // Each part begins with AND because the result is appended to a condition on recno.
  for (int i = 0; i < def.field_count; ++i) out += " AND " + column(def, i) + " = " + param(d, first + i);
  return out;
}

// The keyset bound of a scan: a row value over the key fields and recno.
// Both engines seek the key's index on the leading fields of the row value
// and compare recno only among equal keys, so a step costs one index seek
// whatever the table size.
std::string scan_bound(const Dialect& d, const TableDef& def, int key, const char* op) {
  if (key == kPhysicalOrder) return std::string(kRecno) + " " + op + " " + param(d, 1);
  const KeyDef& k = def.keys[key];
  std::string columns, params;
  for (int i = 0; i < k.field_count; ++i) {
    // The trailing comma is right even after the last field, since recno follows. A key of two
    // fields with the placeholder "$" gives ("a", "b", recno) > ($1, $2, $3).
    columns += column(def, k.fields[i]) + ", ";
    params += param(d, i + 1) + ", ";
  }
  return "(" + columns + kRecno + ") " + op + " (" + params + param(d, k.field_count + 1) + ")";
}

// INSERT of every field from parameter `first` on, with recno = 1 before them when `numbered`.
std::string insert_text(const Dialect& d, const TableDef& def, std::string_view target, bool numbered,
                        std::string_view before_values) {
  std::string columns, params;
  if (numbered) columns = kRecno, params = param(d, 1);
  const int first = numbered ? 2 : 1;
  for (int i = 0; i < def.field_count; ++i) {
    if (numbered || i) columns += ", ", params += ", ";
    columns += column(def, i);
    params += param(d, first + i);
  }
  return "INSERT INTO " + std::string(target) + " (" + columns + ")" + std::string(before_values) + " VALUES (" +
         params + ")";
}

}  // namespace

std::string quoted(std::string_view identifier) {
  std::string out = "\"";
  for (char c : identifier) {
    // A quote inside the name is doubled, or it would end the identifier early: a"b becomes
    // "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string text_literal(std::string_view text) {
  std::string out = "'";
  // Only the single quote is doubled, so it's becomes 'it''s'; a backslash passes unchanged.
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

std::string param(const Dialect& d, int n) { return d.placeholder + std::to_string(n); }

std::string column(const TableDef& def, int field) { return quoted(def.fields[field].name); }

// Zero for physical order lets the scans count on from it: recno is then parameter 1 and the limit
// parameter 2.
int key_width(const TableDef& def, int key) { return key == kPhysicalOrder ? 0 : def.keys[key].field_count; }

std::string key_columns(const TableDef& def, int key) {
  // Indexes the keys directly, so kPhysicalOrder must not be passed here, nor to key_equals.
  const KeyDef& k = def.keys[key];
  std::string out;
  for (int i = 0; i < k.field_count; ++i) {
    if (i) out += ", ";
    out += column(def, k.fields[i]);
  }
  return out;
}

std::string select_list(const TableDef& def) {
  // recno comes first, so field i is result column i + 1, counting from 0.
  std::string out = kRecno;
  for (int i = 0; i < def.field_count; ++i) out += ", " + column(def, i);
  return out;
}

std::string key_equals(const Dialect& d, const TableDef& def, int key, int first) {
  const KeyDef& k = def.keys[key];
  std::string out;
  for (int i = 0; i < k.field_count; ++i) {
    if (i) out += " AND ";
    out += column(def, k.fields[i]) + " = " + param(d, first + i);
  }
  return out;
}

std::string statement_text(const Dialect& d, const TableDef& def, std::string_view target, Statement kind, int key,
                           std::string_view before_values) {
  const std::string from = " FROM " + std::string(target);
  const std::string select = "SELECT " + select_list(def) + from;
  const int n = def.field_count;
  const int m = key_width(def, key);
  switch (kind) {
    case Statement::Get:
      // Where several records share the key, the one with the lowest recno is returned.
      return select + " WHERE " + key_equals(d, def, key, 1) + " ORDER BY " + kRecno + " LIMIT 1";
    case Statement::Duplicate:
      // Parameter m + 1 is the record's own number, so that it is not found as a duplicate of
      // itself; for a key of two fields that is parameter 3.
      return std::string("SELECT ") + kRecno + from + " WHERE " + key_equals(d, def, key, 1) + " AND " + kRecno +
             " <> " + param(d, m + 1) + " LIMIT 1";
    case Statement::NextFrom:
      return select + " WHERE " + scan_bound(d, def, key, ">") + " ORDER BY " + key_order(d, def, key, false) +
             " LIMIT " + param(d, m + 2);
    case Statement::NextAll:
      return select + " ORDER BY " + key_order(d, def, key, false) + " LIMIT " + param(d, 1);
    case Statement::PrevFrom:
      // Comparison and order are both reversed, so the limit keeps the rows nearest the bound.
      // They arrive in descending order.
      return select + " WHERE " + scan_bound(d, def, key, "<") + " ORDER BY " + key_order(d, def, key, true) +
             " LIMIT " + param(d, m + 2);
    case Statement::PrevAll:
      return select + " ORDER BY " + key_order(d, def, key, true) + " LIMIT " + param(d, 1);
    case Statement::ByNumber:
      return select + " WHERE " + kRecno + " = " + param(d, 1);
    case Statement::Insert:
      return insert_text(d, def, target, false, before_values);
    case Statement::InsertNumbered:
      return insert_text(d, def, target, true, before_values);
    case Statement::Update:
    case Statement::UpdateIf: {
      std::string out = "UPDATE " + std::string(target) + " SET ";
      for (int i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += column(def, i) + " = " + param(d, i + 1);
      }
      out += std::string(" WHERE ") + kRecno + " = " + param(d, n + 1);
      // With three fields, parameters 1 to 3 are the new values, 4 is recno and 5 to 7 the values
      // expected in the record. If one of them has changed, no row matches and nothing is updated.
      if (kind == Statement::UpdateIf) out += fields_equal(d, def, n + 2);
      return out;
    }
    case Statement::Delete:
      return "DELETE" + from + " WHERE " + kRecno + " = " + param(d, 1);
    case Statement::DeleteIf:
      return "DELETE" + from + " WHERE " + kRecno + " = " + param(d, 1) + fields_equal(d, def, 2);
    case Statement::Count:
      return "SELECT count(*)" + from;
    // These two have no text here; a caller must not take the empty string for a statement.
    case Statement::LastNumber:
    case Statement::KeepNumbers:
      return {};
  }
  return {};
}

std::string related_values(const Dialect& d, const TableDef& other, std::string_view other_target, int other_field,
                           const std::vector<int>& same, int nonzero, int first) {
  const std::string of = column(other, other_field);
  // A NULL in the list would keep a NOT IN test from ever being true, and unrelated values would
  // go unnoticed.
  std::string out = "SELECT " + of + " FROM " + std::string(other_target) + " WHERE " + of + " IS NOT NULL";
  for (size_t i = 0; i < same.size(); ++i)
    out += " AND " + column(other, same[i]) + " = " + param(d, first + static_cast<int>(i));
  // A negative index means no such condition; field 0 is a valid choice.
  if (nonzero >= 0) out += " AND " + column(other, nonzero) + " <> 0";
  return out;
}

std::string count_related_text(const TableDef& def, std::string_view target, int field, const std::string& granting,
                               const std::string& any) {
  const std::string f = column(def, field);
  // Both counts come from one pass over the table. With granting 1 and any 1, 2, the values 1, 2
  // and 3 give 1 and 1: the 2 falls in neither count.
  return "SELECT count(*) FILTER (WHERE " + f + " IN (" + granting + ")), count(*) FILTER (WHERE " + f +
         " NOT IN (" + any + ")) FROM " + std::string(target);
}

std::string unrelated_values_text(const TableDef& def, std::string_view target, int field, const std::string& any,
                                  std::string_view value_cast) {
  const std::string f = column(def, field);
  // The cast applies to the selected value, while the test uses the plain column. With any holding
  // 1, the values 1, 7, 7 and 9 give the rows 7 with 2 and 9 with 1.
  return "SELECT " + f + std::string(value_cast) + ", count(*) FROM " + std::string(target) + " WHERE " + f +
         " NOT IN (" + any + ") GROUP BY " + f + " ORDER BY " + f;
}

}  // namespace warden::store::sql
