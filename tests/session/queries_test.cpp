// The session table and the questions a host asks about its current user.
#include <gtest/gtest.h>

#include "common/build_variant.h"
#include "common/text.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

// The tests put sessions into the table by hand, under an application number and with a user
// number, and then ask the library about them. The level is answered with the session's own, while
// login and name also need the Operators record with the session's user number, which add_operator
// writes directly. The tests further down ask about application names and numbers instead, and
// those come from registration.
class Queries : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    set_file_names();
  }
  // Adds an operator straight to the file.
  void add_operator(int16_t number, const char* login, const char* first, const char* last) {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kOperatorsTable, operators_table.full_name), 0);
    OperatorRecord record;
    // The record is declared without values, so it is cleared first; otherwise the fields not set
    // here would be stored with whatever was in memory.
    store::clear(kOperatorsTable, &record);
    // The login is stored scrambled, yet the tests expect current_login to give it back in plain
    // text.
    set_field(record.login, store_scramble(login));
    set_field(record.firstname, first);
    set_field(record.surname, last);
    // This number is the caller's choice and independent of the record number, which follows the
    // order of adding. One test below relies on the two being different.
    record.number = number;
    ASSERT_EQ(store::add(table, &record), 0) << store::error_text();
    store::close(table);
  }
};

TEST_F(Queries, VersionTellsTheBuild) {
  EXPECT_EQ(WD_WARDENVERSION(), compatibility_build ? 1 : 16);
}

// The first logout finds the session and answers 0; the second finds none and answers 1. After
// that the level is 0, as for an application that never had a session.
TEST_F(Queries, LogoutRemovesTheSessionOnce) {
  put_session({7, 1, kOperator, 0, ""});
  EXPECT_EQ(WD_LOGOUT(7), 0);
  EXPECT_EQ(WD_LOGOUT(7), 1);
  EXPECT_EQ(WD_CURRENTLEVEL(7), 0);
}

TEST_F(Queries, ApplicationsKeepSeparateSessions) {
  add_operator(1, "ann", "Ann", "Archer");
  add_operator(2, "bob", "Bob", "Baker");
  put_session({1, 1, kSupervisor, 0, ""});
  put_session({4, 2, kInquirer, 0, ""});
  EXPECT_EQ(WD_LOGOUT(1), 0);
  EXPECT_EQ(WD_CURRENTLEVEL(4), kInquirer);
  EXPECT_EQ(warden::current_login(4), padded("bob", 256));
  EXPECT_EQ(warden::current_name(1), "");
}

// Where operator numbers differ from record numbers (numbers given by hand
// or wrapped), the session's user is still the one with his number.
TEST_F(Queries, TheSessionUserIsFoundByHisNumberWhereRecordNumbersDiffer) {
  add_operator(5, "eve", "Eve", "Eden");   // record 1
  add_operator(1, "ann", "Ann", "Archer");  // record 2
  const struct {
    int16_t number;
    const char* login;
  } cases[] = {{1, "ann"}, {5, "eve"}, {2, ""}, {9, ""}};
  // Number 2 is the telling case: record 2 exists and is Ann's, so a search by record number would
  // answer "ann" where the right answer is empty. Likewise number 1 must give Ann and not Eve, who
  // is in record 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.number);
    put_session({3, c.number, kOperator, 0, ""});
    EXPECT_EQ(warden::current_login(3), *c.login ? padded(c.login, 256) : "") << "nobody has number 2 or 9";
  }
}

TEST_F(Queries, LoginAndNameOfTheSessionUser) {
  add_operator(1, "ann", "Ann", "");
  add_operator(2, "JSMITH", "John", "Smith");
  put_session({3, 2, kOperator, 0, ""});
  put_session({5, 1, kOperator, 0, ""});
  EXPECT_EQ(warden::current_login(3), padded("JSMITH", 256));
  // The first name loses its trailing blanks, one blank follows, and the surname is filled up to
  // 20: 4 + 1 + 20 = 25 characters here, and 3 + 1 + 20 = 24 for Ann, who has no surname.
  EXPECT_EQ(warden::current_name(3), "John Smith" + std::string(15, ' '));
  EXPECT_EQ(warden::current_name(5), "Ann " + std::string(20, ' '));
  // The Operators table was taken for the search and given back.
  EXPECT_EQ(operators_table.usage, 0);
  EXPECT_EQ(operators_table.handle, nullptr);
}

// Two different gaps give the same empty text, with no padding: a session whose user has no
// record, and an application without a session.
TEST_F(Queries, NoSessionOrNoSuchUserGivesEmptyText) {
  add_operator(1, "ann", "Ann", "Archer");
  put_session({3, 9, kOperator, 0, ""});  // user 9 was deleted meanwhile
  EXPECT_EQ(warden::current_login(3), "");
  EXPECT_EQ(warden::current_name(3), "");
  EXPECT_EQ(warden::current_login(99), "");
  EXPECT_EQ(WD_CURRENTLEVEL(99), 0);
}

TEST_F(Queries, NameOfAnUnregisteredNumberIsNotRegistered) {
  int32_t payroll = register_application("Payroll");
  EXPECT_EQ(app_name(payroll), padded("PAYROLL", kNameWidth));
  // The unknown number is asked twice running and again after a known one, so an answer left over
  // from the call before would show.
  EXPECT_EQ(app_name(77), "Not Registered");
  EXPECT_EQ(app_name(77), "Not Registered");
  EXPECT_EQ(app_name(payroll), padded("PAYROLL", kNameWidth));
  EXPECT_EQ(app_name(77), "Not Registered");
}

}  // namespace
}  // namespace warden

namespace warden {
namespace {

class ApplicationNumber : public test::WardenTest {};

// Each name is asked for before and after it is registered or in another spelling, and 0 means not
// registered.
TEST_F(ApplicationNumber, IsFoundForNamesRegisteredInThisLoad) {
  create_security_file();
  set_file_names();
  EXPECT_EQ(warden::application_number("PAYROLL"), 0);
  const int32_t payroll = register_application("Payroll");
  const int32_t stock = register_application("STOCK");
  EXPECT_EQ(warden::application_number("payroll"), payroll);
  EXPECT_EQ(warden::application_number("STOCK"), stock);
  EXPECT_EQ(warden::application_number("STOCK "), stock) << "trailing blanks do not count";
  // A registered name that is only the beginning of the one asked for is no match.
  EXPECT_EQ(warden::application_number("STOCKS"), 0);
  EXPECT_EQ(warden::application_number(std::string(50, 'L')), 0);
  const int32_t long_name = register_application(std::string(50, 'L'));
  EXPECT_EQ(warden::application_number(std::string(50, 'L')), long_name);
}

}  // namespace
}  // namespace warden
