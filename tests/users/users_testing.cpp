// The user administration tests' setting; see users_testing.h.
#include "users/users_testing.h"

#include "common/text.h"
#include "session/sessions.h"
#include "store/record_store.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/drivers.h"
#include "support/people.h"
#include "support/tamper.h"
#include "ui/open_table.h"
#include "users/operator_form.h"

namespace warden::test {

// Prepares a new security file with one application for the user administration tests, and gives
// them ways to add users, run the user form and read back what was stored. The first login state
// has to come back as kPayroll, because the helpers below pass that constant as the application
// number; any other answer is a fatal failure, and the test body does not run. Writes go straight
// to the data folder or through the form. The readers open the table anew on each call, so they
// report stored data and not form_user, the record the form works on.
void UsersTest::SetUp() {
  WardenTest::SetUp();
  create_security_file();
  ASSERT_EQ(first_login_state(), kPayroll);
}

int16_t UsersTest::add_person(const std::string& login, const std::string& first, const std::string& last,
                              std::optional<int32_t> level) {
  const int16_t number = test::add_person(data, login, first, last);
  // Without a level no access is set here, which lets a test have a user with no level of his own.
  if (level) set_access(data, kPayroll, number, kLevelHash, *level);
  return number;
}

void UsersTest::logged_in(int16_t number, int32_t level) {
  test::ensure_user_numbered(data, number, kPayroll, level);
  // The code in the session is "BOSS" whatever the number, so tests should tell users apart by
  // number.
  put_session({kPayroll, number, level, 0, "BOSS"});
}

int32_t UsersTest::run_form(int32_t request, int16_t number) {
  // Holds operators_table open until the form has returned, since the reads below use its handle.
  ui::TableUse operators(operators_table);
  if (number) {
    EXPECT_EQ(store::get_by_number(operators_table.handle, number, &form_user), 0);
    // Reads the same record again at the position the lookup by number left, so this must follow
    // that lookup.
    EXPECT_EQ(store::reget(operators_table.handle, store::position(operators_table.handle), &form_user), 0);
  } else {
    store::clear(kOperatorsTable, &form_user);
  }
  return run_operator_form(kPayroll, request, form_user);
}

std::optional<OperatorRecord> UsersTest::stored(int16_t number) {
  store::Table* table = nullptr;
  EXPECT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
  OperatorRecord record{};
  std::optional<OperatorRecord> found;
  if (store::get_by_number(table, number, &record) == 0) found = record;
  store::close(table);
  return found;
}

std::optional<OperatorRecord> UsersTest::stored_by_surname(const std::string& surname) {
  store::Table* table = nullptr;
  EXPECT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
  OperatorRecord record{};
  std::optional<OperatorRecord> found;
  store::set_start(table, store::kPhysicalOrder);
  // Runs to the end without stopping at a match: of two users with the same surname, the one later
  // in physical order is returned.
  while (store::next(table, &record) == 0)
    if (same_text(field_text(record.surname), surname)) found = record;
  store::close(table);
  return found;
}

std::optional<int32_t> UsersTest::access(int16_t number, int16_t hashnumber) {
  return stored_access(data, kPayroll, number, hashnumber);
}

std::string UsersTest::kept() {
  if (!on_postgresql()) return stored_state(ward_db());
  std::string out;
  // Fields are taken at their full width, so a change in the padding alone also shows as a
  // difference.
  for (const OperatorRecord& r : all_operators(data))
    out += "ope " + std::string(r.login, kLoginWidth) + std::string(r.firstname, kFirstNameWidth) +
           std::string(r.surname, kSurnameWidth) + std::string(r.password, kPasswordWidth) + " " +
           std::to_string(r.number) + "\n";
  for (const AccessRecord& r : all_access(data))
    out += "access " + std::to_string(r.application) + " " + std::to_string(r.operator_number) + " " +
           std::to_string(r.hashnumber) + " " + std::to_string(r.access) + "\n";
  for (const NameRecord& r : all_names(data))
    out += "sna " + std::to_string(r.appnumber) + " " + std::string(r.name, kNameWidth) + " " +
           std::to_string(r.hashnumber) + "\n";
  for (const LogRecord& r : all_log(data))
    out += "log " + std::string(r.operatorcode, kLoginWidth) + " " + std::to_string(r.application) + " " +
           std::to_string(r.action) + " " + std::string(r.description, kDescriptionWidth) + "\n";
  return out;
}

}  // namespace warden::test
