// Users and rights straight into a data file; see people.h.
#include "support/people.h"

#include <gtest/gtest.h>

#include "common/text.h"
#include "store/passwords.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "support/tamper.h"

namespace warden::test {
namespace {

// Fills the tables of a data folder through the store's own calls and reads them back whole. The
// writers open a table by the name built here, clear and fill a record, add it and close; the
// readers share one template that walks a table from its start. A store call that returns 0 has
// succeeded, and the checks around them report failures to the running test. One function writes
// with plain SQL instead, to make many records in a single statement.
std::string table_name(const std::string& folder, const store::TableDef& def) {
  return folder + "/Ward\\!" + def.name;
}

template <typename Record>
std::vector<Record> all_of(const std::string& folder, const store::TableDef& def) {
  std::vector<Record> records;
  store::Table* table = nullptr;
  EXPECT_EQ(store::open(table, def, table_name(folder, def)), 0) << def.name;
  Record record;
  // Set before the first next(), which then steps through the records in physical order. The same
  // record is filled each time, and push_back keeps a copy.
  store::set_start(table, store::kPhysicalOrder);
  while (store::next(table, &record) == 0) records.push_back(record);
  store::close(table);
  return records;
}

}  // namespace

namespace {
// Adds the user; his number is his record number, as the user form gives it.
int16_t add_record(const std::string& folder, const std::string& login, const std::string& first,
                   const std::string& last, const std::string* password) {
  store::Table* table = nullptr;
  // EXPECT, not ASSERT: a fatal assertion returns without a value, which a function returning a
  // number cannot do.
  EXPECT_EQ(store::open(table, kOperatorsTable, table_name(folder, kOperatorsTable)), 0);
  OperatorRecord record;
  // Gives the fields not set below a defined content, among them the password when none is passed.
  store::clear(kOperatorsTable, &record);
  set_field(record.login, store_scramble(login));
  set_field(record.firstname, first);
  set_field(record.surname, last);
  if (password) {
    EXPECT_TRUE(make_password_verifiers(*password, record.password));
  }
  EXPECT_EQ(store::add(table, &record), 0) << store::error_text();
  // The record number is known only after the add, so the record is written twice: added first,
  // then put back with its number. The number has to fit 16 bits, so 32767 is the highest that
  // survives the cast.
  record.number = static_cast<int16_t>(store::record_number(table));
  EXPECT_EQ(store::put(table, &record), 0) << store::error_text();
  store::close(table);
  return record.number;
}
}  // namespace

void skip_user_record_numbers(const std::string& folder, int64_t number) {
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kOperatorsTable, table_name(folder, kOperatorsTable)), 0);
  EXPECT_EQ(store::keep_numbers_through(table, number), 0) << store::error_text();
  store::close(table);
}

void leave_deleted_users_access(const std::string& folder, int16_t application, int first, int last) {
  // The recursion counts up from `first`: 5 and 7 give operators 5, 6 and 7. The starting row does
  // not depend on `last`, so 5 and 3 still give one record, for 5.
  sqlite3_exec_on(folder + "/Ward.db", "WITH RECURSIVE n(x) AS (SELECT " + std::to_string(first) +
                                           " UNION ALL SELECT x + 1 FROM n WHERE x < " + std::to_string(last) +
                                           ") INSERT INTO access (application, operator, hashnumber, access) "
                                           "SELECT " + std::to_string(application) + ", x, 0, 0 FROM n");
}

int16_t add_user(const std::string& folder, const std::string& login, const std::string& first,
                 const std::string& last, const std::string& password) {
  return add_record(folder, login, first, last, &password);
}

int16_t add_person(const std::string& folder, const std::string& login, const std::string& first,
                   const std::string& last) {
  return add_record(folder, login, first, last, nullptr);
}

void ensure_user_numbered(const std::string& folder, int16_t number) {
  // A user already there is left as he is, so calling this twice adds nothing.
  for (const OperatorRecord& r : all_operators(folder))
    if (r.number == number) return;
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kOperatorsTable, table_name(folder, kOperatorsTable)), 0);
  OperatorRecord r;
  store::clear(kOperatorsTable, &r);
  set_field(r.login, store_scramble("u" + std::to_string(number)));
  set_field(r.firstname, "User");
  set_field(r.surname, "Number " + std::to_string(number));
  // The number is the caller's here, not the record number as in add_record, so the two may
  // differ.
  r.number = number;
  EXPECT_EQ(store::add(table, &r), 0) << store::error_text();
  store::close(table);
}

void ensure_user_numbered(const std::string& folder, int16_t number, int16_t application, int32_t level) {
  ensure_user_numbered(folder, number);
  // An empty optional differs from every level, so a missing record is written as well as one with
  // another level.
  if (stored_access(folder, application, number, kLevelHash) != level) set_access(folder, application, number, kLevelHash, level);
}

void add_users_named(const std::string& folder, const std::vector<std::string>& surnames,
                     const std::string& first) {
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kOperatorsTable, table_name(folder, kOperatorsTable)), 0);
  // Counts from 1 whatever the table already holds, which is why it must be empty of users:
  // existing numbers and logins are not looked at.
  int16_t number = 0;
  for (const std::string& surname : surnames) {
    OperatorRecord r;
    store::clear(kOperatorsTable, &r);
    ++number;
    set_field(r.login, store_scramble("u" + std::to_string(number)));
    set_field(r.firstname, first);
    set_field(r.surname, surname);
    r.number = number;
    EXPECT_EQ(store::add(table, &r), 0) << store::error_text();
  }
  store::close(table);
}

void set_access(const std::string& folder, int16_t application, int16_t operator_number,
                int16_t hashnumber, int32_t value) {
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kAccessTable, table_name(folder, kAccessTable)), 0);
  AccessRecord record{application, operator_number, hashnumber, value};
  if (store::get(table, kAccKey, &record) == 0) {
    // A successful get has filled the record with the stored value, so the new one is set again
    // before the put.
    record.access = value;
    EXPECT_EQ(store::put(table, &record), 0);
  } else {
    // Built anew, so the add does not depend on what the failed get left in the record.
    record = AccessRecord{application, operator_number, hashnumber, value};
    EXPECT_EQ(store::add(table, &record), 0);
  }
  store::close(table);
}

std::optional<int32_t> stored_access(const std::string& folder, int16_t application,
                                     int16_t operator_number, int16_t hashnumber) {
  // Reads the whole table for each call. An empty result means no record, which differs from a
  // stored 0.
  for (const AccessRecord& r : all_access(folder))
    if (r.application == application && r.operator_number == operator_number &&
        r.hashnumber == hashnumber)
      return r.access;
  return std::nullopt;
}

std::vector<OperatorRecord> all_operators(const std::string& folder) {
  return all_of<OperatorRecord>(folder, kOperatorsTable);
}
std::vector<AccessRecord> all_access(const std::string& folder) {
  return all_of<AccessRecord>(folder, kAccessTable);
}
std::vector<NameRecord> all_names(const std::string& folder) {
  return all_of<NameRecord>(folder, kNamesTable);
}
std::vector<LogRecord> all_log(const std::string& folder) {
  return all_of<LogRecord>(folder, kLogTable);
}

}  // namespace warden::test
