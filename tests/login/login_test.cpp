// Logging in through the User Login window, driven like a person would.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "access/access.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "login/login.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "support/drivers.h"
#include "support/fixture.h"
#include "support/lock_holder.h"
#include "support/people.h"
#include "support/tamper.h"
#include "ui/default_font.h"
#include "ui/open_table.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

constexpr int32_t kPayroll = 1;  // the first application registered in a new file

// A login attempt and whether it is accepted.
struct LoginCase {
  std::string login, password;
  int32_t options;
  bool accepted;
};

class Login : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    ann = test::add_user(data, "ANN", "Ann", "Archer", "S3cret");
    bob = test::add_user(data, "bob", "Bob", "Baker", "hunter2");
    test::set_access(data, kPayroll, ann, kLevelHash, kOperator);
    test::set_access(data, kPayroll, bob, kLevelHash, kNoAccess);
    set_file_names();
    ASSERT_EQ(register_application("PAYROLL"), kPayroll);
  }
  void types(const std::string& login, const std::string& password) {
    user.in("User Login").type("Login", login).type("Password", password).press("OK");
  }
  void mistypes(const std::string& login, const std::string& password) {
    types(login, password);
    user.answer("Security", ui::kButtonOk);
  }
  // Each case one login, from a state without sessions: accepted ones log
  // in as an Operator, refused ones see "Invalid Login" and cancel.
  template <size_t N>
  void expect_logins(const LoginCase (&cases)[N]) {
    for (const LoginCase& c : cases) {
      SCOPED_TRACE(c.login + "/" + c.password + " options " + std::to_string(c.options));
      reset_sessions();
      ui.forget_boxes();
      types(c.login, c.password);
      if (!c.accepted) {
        user.answer("Security", ui::kButtonOk);
        user.in("User Login").press("Cancel");
      }
      EXPECT_EQ(warden::login("PAYROLL", c.options), c.accepted ? kPayroll : 0);
      EXPECT_EQ(ui.boxes().size(), c.accepted ? 0u : 1u);
      EXPECT_EQ(warden::current_level(kPayroll), c.accepted ? kOperator : kNoAccess);
    }
  }
  int16_t ann = 0, bob = 0;
};

TEST_F(Login, AnnMistypesHerPasswordOnceThenLogsIn) {
  mistypes("ann", "wrong");
  types("ann", "S3cret");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Invalid Login");
  EXPECT_EQ(ui.boxes()[0].icon, ui::Icon::Exclamation);
  EXPECT_EQ(warden::current_level(kPayroll), kOperator);
  EXPECT_EQ(clip(warden::current_login(kPayroll)), "ANN");
  EXPECT_EQ(find_session(kPayroll)->login, "ANN");
  EXPECT_EQ(operators_table.usage, 0) << "the window gives its use of the Operators table back";
  EXPECT_EQ(access_table.usage, 1) << "the Access table stays open";
}

// Ann types her login and password, then tabs from the Login entry past
// the Password entry and OK to Cancel: Enter there cancels the login;
// Enter in the Password entry logs her in.
TEST_F(Login, EnterOnCancelCancelsAndEnterInAnEntryLogsIn) {
  user.in("User Login")
      .type("Login", "ann")
      .type("Password", "S3cret")
      .tab()
      .tab()
      .tab()
      .look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find("Cancel")) << "Tab went elsewhere"; })
      .enter();
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
  EXPECT_TRUE(user.done());

  user.in("User Login")
      .type("Login", "ann")
      .type("Password", "S3cret")
      .look([](const ui::Window& w) { EXPECT_EQ(w.focused(), w.find("Login")); })
      .tab()
      .enter();
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  EXPECT_EQ(warden::current_level(kPayroll), kOperator);
}

TEST_F(Login, LoginCodesIgnoreCasePasswordsOnlyWithOption32) {
  const LoginCase cases[] = {
      {"ann", "S3cret", 0, true},        {"AnN", "S3cret", 0, true},
      {"ann", "s3cret", 0, false},       {"ann", "s3cret", warden::login_options::ignore_password_case, true},
      {"ann", "S3CRET", 32, true},       {"ann", "secret", 32, false},
      {"nobody", "S3cret", 0, false},    {"", "", 0, false},
  };
  expect_logins(cases);
}

// Passwords count twelve characters, not bytes, and letters outside ASCII
// fold to capitals where case is ignored: in login codes always, in
// passwords with option 32.
TEST_F(Login, AccentedLoginsAndPasswordsCountByCharactersAndFoldCase) {
  const int16_t jorg = test::add_user(data, "JÖRG", "Jörg", "Jäger", "ääääääää");
  const int16_t ilse = test::add_user(data, "ilse", "Ilse", "Łukasz", "Äpfel-Ωmega");
  const int16_t sven = test::add_user(data, "sven", "Sven", "Ström", "ŝŝŝŝŝŝŝŝŝŝŝŝtail");
  for (int16_t number : {jorg, ilse, sven}) test::set_access(data, kPayroll, number, kLevelHash, kOperator);
  const LoginCase cases[] = {
      {"JÖRG", "ääääääää", 0, true},
      {"jörg", "ääääääää", 0, true},        // the login code's case folds
      {"JöRG", "ääääääää", 0, true},
      {"JORG", "ääääääää", 0, false},
      {"JÖRG", "ääääää", 0, false},          // six characters are not eight
      {"JÖRG", "ääääääzz", 0, false},
      {"JÖRG", "ÄÄÄÄÄÄÄÄ", 0, false},
      {"JÖRG", "ÄÄÄÄÄÄÄÄ", 32, true},
      {"ilse", "äPFEL-ωMEGA", 32, true},
      {"ilse", "äpfel-Ωmega", 0, false},
      {"sven", "ŝŝŝŝŝŝŝŝŝŝŝŝ", 0, true},      // twelve characters, 24 bytes
      {"sven", "ŝŝŝŝŝŝŝŝŝŝŝŝother", 0, true},
      {"sven", "ŝŝŝŝŝŝ", 0, false},
      {"sven", "ŜŜŜŜŜŜŜŜŜŜŜŜ", 32, true},
  };
  expect_logins(cases);
}

// The typed login is found with the same answer a scan in physical order
// gives: the first user whose login matches without regard to case, also
// when logins differing only in case were stored, and for every letter-case
// form of an eight-letter login; an accented login is found too.
TEST_F(Login, TheTypedLoginFindsTheFirstUserWithItInPhysicalOrder) {
  const int16_t upper_ann = test::add_user(data, "ANNA", "Anna", "First", "a");
  const int16_t lower_ann = test::add_user(data, "anna", "Anna", "Second", "b");
  const int16_t mixed = test::add_user(data, "MiXeDcAs", "Max", "Mixed", "c");
  const int16_t jorg = test::add_user(data, "jörg", "Jörg", "Jäger", "d");
  ASSERT_LT(upper_ann, lower_ann);
  ui::TableUse operators(operators_table);
  const struct {
    const char* typed;
    int16_t number;  // 0: nobody
  } cases[] = {
      {"anna", upper_ann}, {"ANNA", upper_ann}, {"aNnA", upper_ann}, {"anna  ", upper_ann},
      {"mixedcas", mixed}, {"MIXEDCAS", mixed}, {"mIxEdCaS", mixed},
      {"JÖRG", jorg},      {"jörg", jorg},      {"ann", ann}, {"annas", 0}, {"mixedca", 0}, {"Bo", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    OperatorRecord record{};
    EXPECT_EQ(find_login(c.typed, record), c.number != 0);
    if (c.number) {
      EXPECT_EQ(record.number, c.number);
      EXPECT_EQ(store::record_number(operators_table.handle), c.number) << "it is the current record";
    } else {
      EXPECT_TRUE(store::error_code() == store::kRecordNotFound ||
                  store::error_code() == store::kRecordNotAvailable);
    }
  }
}

// Logins of accented, Greek and Cyrillic letters, some stored in several
// letter-case forms: every typed form finds what a scan in physical order
// comparing capitals finds (the first such user), or nobody when the scan
// finds nobody.
TEST_F(Login, EveryTypedLoginFindsWhatAScanInPhysicalOrderFinds) {
  for (const char* stored : {"Müller", "MÜLLER", "müller", "Άρης", "άρησ", "ΆΡΗΣ", "иван", "Иван", "Ёлка", "ÿves",
                             "Straße", "Łódź", "aΣb€", "ǅx"})
    test::add_user(data, stored, "F", std::string("S") + stored, "pw");
  ui::TableUse operators(operators_table);
  const std::vector<OperatorRecord> all = test::all_operators(data);
  const char* const typed_logins[] = {
      "müller", "MÜLLER", "mÜlLeR", "Müller  ", "muller", "müllers", "MÜLLE",   // Latin-1
      "ΆΡΗΣ", "άρης", "άρησ", "ΆΡΗς", "ΑΡΗΣ", "άρη",                          // final sigma, tonos
      "ИВАН", "иВаН", "ёлка", "ЁЛКА", "ЕЛКА",                                 // Cyrillic
      "ŸVES", "ÿVes", "yves", "STRASSE", "straße", "ŁÓDŹ", "łódź", "LODZ",    // Ÿ, ß, Latin Extended-A
      "AσB€", "aςb€", "ǅX", "ǆx",                                            // mixed; a letter that does not fold
      "ann", "BOB", "", "  ", "müllermüller",
  };
  for (const char* typed : typed_logins) {
    SCOPED_TRACE(typed);
    const std::string wanted = upper(clip(typed));
    int16_t first = 0;
    for (const OperatorRecord& r : all)
      if (upper(plain_login(r)) == wanted) {
        first = r.number;
        break;
      }
    OperatorRecord record{};
    EXPECT_EQ(find_login(typed, record), first != 0);
    if (first) {
      EXPECT_EQ(record.number, first);
      EXPECT_EQ(store::record_number(operators_table.handle), first) << "it is the current record";
    } else {
      EXPECT_TRUE(store::error_code() == store::kRecordNotFound ||
                  store::error_code() == store::kRecordNotAvailable);
    }
  }
}

TEST_F(Login, OptionThreeAttemptsClosesAfterTheThird) {
  for (int i = 0; i < 3; ++i) mistypes("ann", "bad");
  EXPECT_EQ(warden::login("PAYROLL", warden::login_options::three_attempts), 0);
  EXPECT_EQ(ui.boxes().size(), 3u);

  ui.forget_boxes();
  for (int i = 0; i < 4; ++i) mistypes("ann", "bad");
  types("ann", "S3cret");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll) << "without option 64 the window stays open";
  EXPECT_EQ(ui.boxes().size(), 4u);
}

TEST_F(Login, AUserWithNoAccessIsClosedOutSilently) {
  types("bob", "hunter2");
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
}

// A user record numbered 0 (not one this system numbers) has no level of
// its own: operator 0 stands for the session's user in access reads, and
// the login's session is a Supervisor until someone logs in.
TEST_F(Login, AUserNumberedZeroGetsNoAccessNotTheSessionsLevel) {
  const int16_t zed = test::add_user(data, "zed", "Zed", "Zero", "pw0");
  {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    OperatorRecord r;
    ASSERT_EQ(store::get_by_number(table, zed, &r), 0);
    r.number = 0;
    ASSERT_EQ(store::put(table, &r), 0);
    store::close(table);
  }
  types("zed", "pw0");
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
}

TEST_F(Login, AnEarlierSessionIsRemovedWhateverTheOutcome) {
  types("ann", "S3cret");
  ASSERT_EQ(warden::login("PAYROLL"), kPayroll);
  user.in("User Login").close();
  EXPECT_EQ(warden::login("payroll"), 0);
  EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
  EXPECT_EQ(warden::current_login(kPayroll), "") << "Ann is logged out";
}

TEST_F(Login, TheFirstOfTwoLoginsDifferingInCaseWins) {
  int16_t other = test::add_user(data, "Ann", "Annie", "Other", "other");
  test::set_access(data, kPayroll, other, kLevelHash, kSupervisor);
  mistypes("ann", "other");
  types("ANN", "S3cret");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  EXPECT_EQ(warden::current_level(kPayroll), kOperator);
}

TEST_F(Login, WithoutUsersOptions1And4RunWithEveryRight) {
  for (int32_t option : {1, 4}) {
    SCOPED_TRACE(option);
    reset_sessions();
    EXPECT_EQ(warden::login("STOCK", option), kNoUsersYet);
    const int32_t stock = kPayroll + 1;
    EXPECT_EQ(warden::current_level(stock), kSupervisor);
    EXPECT_EQ(warden::allowed(stock, "ANYTHING"), kEveryRight);
  }
  EXPECT_TRUE(user.windows_seen().empty()) << "no window is shown";
}

TEST_F(Login, CountingUsersCreatesTheirLevelRecordsInOneGo) {
  test::set_access(data, kPayroll, ann, kInitialAccessHash, 0);
  const int16_t carl = test::add_user(data, "carl", "Carl", "Cole", "pw");
  test::set_access(data, 9, carl, kInitialAccessHash, kSupervisor);
  EXPECT_EQ(warden::login("STOCK", 1), kNoUsersYet);
  // Everyone now has a level record in STOCK (application 2), none with access.
  for (int16_t u : {ann, bob, carl}) EXPECT_EQ(test::stored_access(data, 2, u, kLevelHash), 0) << u;
}

// The start-up count answers what reading each operator's level would:
// an existing level record, or one made now from his initial access
// (every right for a Supervisor, none without one), operators sharing a
// number each counted, and number 0 standing for the session's user. Also
// when the file keeps a level record for number 0, which is then counted
// one operator at a time.
TEST_F(Login, TheStartUpCountAgreesWithEachOperatorsLevelAndMakesTheMissingOnes) {
  const int16_t carl = test::add_user(data, "carl", "Carl", "Cole", "pw");
  const int16_t dora = test::add_user(data, "dora", "Dora", "Dean", "pw");
  const int16_t eve = test::add_user(data, "eve", "Eve", "Eden", "pw");
  const int16_t fred = test::add_user(data, "fred", "Fred", "Ford", "pw");
  const int16_t gus = test::add_user(data, "gus", "Gus", "Gray", "pw");
  test::set_access(data, kPayroll, carl, kInitialAccessHash, kSupervisor);
  test::set_access(data, kPayroll, dora, kInitialAccessHash, 0);
  test::set_access(data, 2, eve, kInitialAccessHash, kOperator);  // another application's
  {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    for (const auto& [record, number] : {std::pair{fred, carl}, std::pair<int16_t, int16_t>{gus, 0}}) {
      OperatorRecord r;
      ASSERT_EQ(store::get_by_number(table, record, &r), 0);
      r.number = number;
      ASSERT_EQ(store::put(table, &r), 0);
    }
    store::close(table);
  }
  for (bool zero_has_a_record : {false, true}) {
    SCOPED_TRACE(zero_has_a_record ? "a level record for number 0" : "none for number 0");
    // The count must make these level records (again, in the second round).
    test::sqlite3_exec_on(data + "/Ward.db", "DELETE FROM access WHERE hashnumber = 0 AND operator IN (" +
                                                 std::to_string(carl) + ", " + std::to_string(dora) + ", " +
                                                 std::to_string(eve) + ")");
    if (zero_has_a_record) test::set_access(data, kPayroll, 0, kLevelHash, kNoAccess);
    set_file_names();
    ASSERT_EQ(take_use(operators_table), 0);
    ASSERT_EQ(open_or_create(access_table), 0);
    put_session(Session{kPayroll, 0, kSupervisor, 0, ""});
    // Ann (Operator), Carl (made from Supervisor), Fred (Carl's number), Gus
    // (number 0, the session's Supervisor); not Bob, Dora or Eve.
    EXPECT_EQ(count_users_with_access(kPayroll), 4);
    release(operators_table);
    reset_security_tables();
    EXPECT_EQ(test::stored_access(data, kPayroll, carl, kLevelHash), kEveryRight);
    EXPECT_EQ(test::stored_access(data, kPayroll, dora, kLevelHash), 0);
    EXPECT_EQ(test::stored_access(data, kPayroll, eve, kLevelHash), 0);
    EXPECT_EQ(test::stored_access(data, kPayroll, 0, kLevelHash),
              zero_has_a_record ? std::optional<int32_t>(kNoAccess) : std::nullopt)
        << "number 0 gets no record of its own";
    EXPECT_TRUE(ui.boxes().empty());
  }
}

// How many transactions have added Access records: in a data file (its
// rollback journal) each commit raises the change counter in the file's
// header; on the server a trigger notes the transaction of every add.
class AccessAdds {
 public:
  explicit AccessAdds(std::string db) : db_(std::move(db)) {
    if (test::on_postgresql())
      test::sqlite3_exec_on(db_, "CREATE TABLE adds_seen (tx bigint); CREATE FUNCTION note_add() RETURNS trigger "
                                 "LANGUAGE plpgsql AS $$BEGIN INSERT INTO \"" + test::schema_of(db_) +
                                     "\".adds_seen VALUES (txid_current()); RETURN NEW; END$$; "
                                     "CREATE TRIGGER note_add AFTER INSERT ON access "
                                     "FOR EACH ROW EXECUTE FUNCTION note_add()");
    else
      start_ = file_counter();
  }
  ~AccessAdds() {
    if (test::on_postgresql())
      test::sqlite3_exec_on(db_, "DROP TRIGGER note_add ON access; DROP FUNCTION note_add(); DROP TABLE adds_seen");
  }
  int64_t transactions() const {
    if (test::on_postgresql())
      return std::stoll(test::server_value("SELECT count(DISTINCT tx) FROM \"" + test::schema_of(db_) +
                                           "\".adds_seen"));
    return file_counter() - start_;
  }

 private:
  int64_t file_counter() const {
    std::ifstream file(db_, std::ios::binary);
    unsigned char header[28] = {};
    file.read(reinterpret_cast<char*>(header), sizeof header);
    return (int64_t{header[24]} << 24) | (header[25] << 16) | (header[26] << 8) | header[27];
  }
  std::string db_;
  int64_t start_ = 0;
};

// The level records the start-up count must make are made in one
// transaction, however many are missing; when none is missing it writes
// nothing at all.
TEST_F(Login, TheStartUpCountMakesTheMissingLevelRecordsInOneTransaction) {
  std::vector<int16_t> newcomers;
  for (const char* login : {"carl", "dora", "eve"})
    newcomers.push_back(test::add_person(data, login, login, std::string(login) + "son"));
  test::set_access(data, kPayroll, newcomers[0], kInitialAccessHash, kSupervisor);
  ASSERT_EQ(take_use(operators_table), 0);
  ASSERT_EQ(open_or_create(access_table), 0);
  for (bool missing : {true, false}) {
    SCOPED_TRACE(missing ? "three level records missing" : "every level record there");
    const AccessAdds adds(ward_db());
    EXPECT_EQ(count_users_with_access(kPayroll), 2) << "Ann, and Carl made from Supervisor";
    EXPECT_EQ(adds.transactions(), missing ? 1 : 0);
    for (int16_t u : newcomers) EXPECT_TRUE(test::stored_access(data, kPayroll, u, kLevelHash)) << u;
    EXPECT_TRUE(ui.boxes().empty());
  }
  release(operators_table);
}

// A backup reading the file (as sqlite3's .backup does) or another station
// in the middle of its write holds the file longer than a lock wait: a user
// whose level record exists still logs in, since then the count only
// reads. A level record still missing must be written, and that waits.
class LoginBesideAnotherStation : public test::WardenTest {
 protected:
  using Lock = test::LockHolder::Lock;
  void SetUp() override {
    WardenTest::SetUp();
    other = std::make_unique<test::LockHolder>(ward_db());  // before any connection
    create_security_file();
    ann = test::add_user(data, "ann", "Ann", "Archer", "S3cret");
    test::set_access(data, kPayroll, ann, kLevelHash, kOperator);
    set_file_names();  // which sets the store's defaults: the short wait comes after
    store::configure(test::test_store_options(store::Options{false, 200}));
    // The stations have worked with the file before.
    user.in("User Login").type("Login", "ann").type("Password", "S3cret").press("OK");
    ASSERT_EQ(warden::login("PAYROLL"), kPayroll);
    reset_sessions();
  }
  void TearDown() override {
    other.reset();
    WardenTest::TearDown();
  }
  std::unique_ptr<test::LockHolder> other;
  int16_t ann = 0;
};

TEST_F(LoginBesideAnotherStation, AUserWhoseLevelRecordExistsLogsInWhileTheFileIsHeld) {
  for (Lock lock : {Lock::Read, Lock::Write}) {
    SCOPED_TRACE(lock == Lock::Read ? "a backup reading" : "another station writing");
    ui.forget_boxes();
    ASSERT_TRUE(other->hold(lock));
    user.in("User Login").type("Login", "ann").type("Password", "S3cret").press("OK");
    EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
    EXPECT_EQ(warden::current_level(kPayroll), kOperator);
    for (const ui::MessageBox& box : ui.boxes()) ADD_FAILURE() << box.caption << ": " << box.text;
    other->release();
    reset_sessions();
  }
}

TEST_F(LoginBesideAnotherStation, ALevelRecordStillMissingWaitsForTheWriteAndSaysSo) {
  const int16_t bob = test::add_person(data, "bob", "Bob", "Baker");
  ASSERT_TRUE(other->hold(Lock::Write));
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  other->release();
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Unable to read the users' access : " + test::locked_text());
  EXPECT_FALSE(test::stored_access(data, kPayroll, bob, kLevelHash));
  EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
}

TEST_F(Login, WithoutUsersOrOptionsTheBootstrapDecides) {
  // Nobody has access to STOCK; declining both bootstrap questions ends the login.
  user.answer("Security", ui::kButtonNo).answer("Security", ui::kButtonNo);
  EXPECT_EQ(warden::login("STOCK"), 0);
  EXPECT_EQ(ui.boxes().size(), 2u);
  EXPECT_TRUE(user.windows_seen().empty());
  EXPECT_EQ(warden::current_level(kPayroll + 1), kNoAccess);
}

TEST_F(Login, LoginWithoutANameUsesApplicationZero) {
  test::reset_library_state();  // a new file, where "0" will be application 1
  remove_security_data();
  create_security_file();
  ann = test::add_user(data, "ANN", "Ann", "Archer", "S3cret");
  test::set_access(data, 1, ann, kLevelHash, kSupervisor);
  types("ann", "S3cret");
  EXPECT_EQ(WD_LOGIN("PAYROLL", -1), 1);
  auto names = test::all_names(data);
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(app_name(1), padded("0", kNameWidth));
}

TEST_F(Login, AMissingFileEndsTheHost) {
  reset_security_tables();
  remove_security_data();
  EXPECT_THROW(warden::login("PAYROLL"), ui::headless::Halted);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text,
            "Unable to open Security Access file. | Consult your application supplier. ");
}

TEST_F(Login, AMissingAccessTableIsCreatedSilently) {
  reset_security_tables();
  remove_security_data();
  create_security_file(true, /*access=*/false, true, true);
  EXPECT_EQ(warden::login("PAYROLL", 1), kNoUsersYet);
  EXPECT_TRUE(ui.boxes().empty());
  EXPECT_EQ(test::all_access(data).size(), 0u) << "no users, so no level records";
}

// An Access table that cannot be opened: the login says why in the open's
// own words (not that the table is not open) and goes no further.
TEST_F(Login, AnAccessTableThatCannotBeOpenedIsReportedWithItsReason) {
  struct Case {
    const char* what;
    std::string spoil;
    std::string reason;
  };
  std::vector<Case> cases = {{"another layout", "ALTER TABLE access ADD COLUMN extra INTEGER",
                              "Invalid Record Declaration"}};
  if (test::on_postgresql())
    cases.push_back({"the reading refused", "REVOKE SELECT ON access FROM CURRENT_USER",
                     test::permission_denied_text("table access")});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reset_security_tables();
    reset_sessions();
    ui.forget_boxes();
    remove_security_data();
    create_security_file();
    test::sqlite3_exec_on(ward_db(), c.spoil);
    set_file_names();
    EXPECT_EQ(warden::login("PAYROLL"), 0);
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].caption, "Security");
    EXPECT_EQ(ui.boxes()[0].text, "Unable to read the users' access : " + c.reason);
    EXPECT_EQ(warden::current_level(kPayroll), kNoAccess);
    EXPECT_TRUE(user.windows_seen().empty() || user.windows_seen().back() != "User Login")
        << "no login window without the users' access";
  }
}

// Records what the User Login window looked like when it first waited.
class LooksAtTheWindow final : public ui::headless::Driver {
 public:
  ui::Event next(ui::Window& window) override {
    if (window.caption() == "User Login" && !seen_font) {
      seen_font = window.font();
      focus = window.focused();
      region_visible = window.control(1).visible;
      for (int n = 1; n <= window.control_count(); ++n)
        if (window.control(n).font != window.font()) same_font_everywhere = false;
    }
    if (window.caption() == "User Login" && !about_shown && region_visible) {
      about_shown = true;
      return {ui::EventKind::Accepted, 1};  // the logo region
    }
    if (window.caption() == "About Warden") {
      about_font = window.font();
      return {ui::EventKind::Accepted, 8};  // its OK
    }
    return {ui::EventKind::CloseRequest};
  }
  int32_t answer(const ui::MessageBox&) override { return ui::kButtonOk; }
  std::optional<ui::Font> seen_font, about_font;
  int focus = 0;
  bool region_visible = false, about_shown = false, same_font_everywhere = true;
};

TEST_F(Login, TheWindowTakesTheDefaultFontAndOpensAbout) {
  LooksAtTheWindow person;
  ui.set_driver(&person);
  warden::set_default_font({.size = 12});
  EXPECT_EQ(ui::default_font.typeface, "") << "only the size was given";
  EXPECT_EQ(warden::login("PAYROLL"), 0);
  ASSERT_TRUE(person.seen_font);
  EXPECT_EQ(*person.seen_font, (ui::Font{"Arial", 12, 0, 0}));
  EXPECT_TRUE(person.same_font_everywhere);
  EXPECT_EQ(person.focus, 3) << "the focus starts on the Login entry";
  EXPECT_EQ(ui::default_font.typeface, "Arial") << "a blank typeface becomes Arial for good";
  EXPECT_EQ(person.region_visible, !compatibility_build);
  EXPECT_EQ(person.about_shown, !compatibility_build);
  if (!compatibility_build) {
    ASSERT_TRUE(person.about_font);
    EXPECT_EQ(person.about_font->size, 10) << "About keeps its own font";
  }
  ui.set_driver(&user);
}

}  // namespace
}  // namespace warden
