// The standard warning catalogue and open_security_table in both of its variants.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "common/build_variant.h"
#include "store/security_tables.h"
#include "support/drivers.h"
#include "support/fixture.h"
#include "support/tamper.h"
#include "ui/open_table.h"
#include "ui/warnings.h"

namespace warden {
namespace {

using ui::Icon;
// Buttons are bits: a box offers a set such as YES | NO, while the default and the answer are a
// single one.
constexpr int32_t OK = ui::kButtonOk, YES = ui::kButtonYes, NO = ui::kButtonNo,
                  RETRY = ui::kButtonRetry, CANCEL = ui::kButtonCancel;

// Starts every test with existing security data and the tables' file names set, so that a test can
// open a table by its full_name at once.
class Warnings : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    set_file_names();
  }
  // Leaves the record store's last error at 35, record not found.
  std::string provoke_record_not_found() {
    store::Table* table = nullptr;
    EXPECT_EQ(store::open(table, kAccessTable, access_table.full_name), 0);
    // The key fields stay zero and no access record has been stored, so the keyed read misses.
    AccessRecord record{};
    EXPECT_EQ(store::get(table, kAccKey, &record), store::kRecordNotFound);
    // Built from the store's own wording plus the code, the form in which the warnings quote an
    // error.
    std::string text = store::error_text() + " (35)";
    store::close(table);  // closing keeps the last error of the failed read
    EXPECT_EQ(store::error_code(), store::kRecordNotFound);
    return text;
  }
};

TEST_F(Warnings, TheCatalogue) {
  // The warnings quote the store's last error at the moment they are composed. It is therefore
  // provoked first, and no store call may come between this line and the loop below, or the
  // expected texts no longer match.
  const std::string err = provoke_record_not_found();
  // One row is one call of standard_warning with its three texts and the whole box expected. Some
  // rows pin down how the texts are read: "F  " in warning 2 loses its trailing blanks, and in 29
  // and 31 the case of the first letter chooses the wording, so "Down " speaks of the end of the
  // file and "down" of its beginning.
  struct Case {
    int number;
    std::string t1, t2, t3;
    std::string caption, text;
    Icon icon;
    // Warning 7 is the one row whose default button is 0, that is, none of the buttons it offers.
    int32_t buttons, default_button;
    // Set for the warnings that always end the program, and holds the text it ends with. Warning 2
    // has none although No ends the program there, because that depends on the answer and is
    // decided when the box is shown.
    std::optional<std::string> exit_text;
  } cases[] = {
      {1, "F", "", "", "Invalid File", "Error: (" + err + ") accessing F.  Press OK to end this application.", Icon::Exclamation, OK, OK, "Invalid File!"},
      {2, "F  ", "", "", "Invalid Key", "F key file is invalid.  Do you want to rebuild the key?", Icon::Question, YES | NO, YES, {}},
      {3, "F", "", "", "Key Rebuild Error", "Error: (" + err + ") repairing key for F.  Press OK to end this application.", Icon::Exclamation, OK, OK, "Error Rebuilding Key!"},
      {4, "F", "", "", "File Creation Error", "Error: (" + err + ") creating F.  Press OK to end this application.", Icon::Exclamation, OK, OK, "File Creation Error!"},
      {5, "F", "", "", "File Creation Error", "Error: (" + err + ") opening created file:F.  Press OK to end this application.", Icon::Exclamation, OK, OK, "File Creation Error!"},
      {6, "P", "", "", "Procedure not defined", "The Procedure P has not been defined.", Icon::Exclamation, OK, OK, {}},
      {7, "", "", "", "", "Unable to read keyed record.  Error: " + err + ".  Insert Aborted", Icon::Exclamation, OK, 0, {}},
      {8, "A", "9", "", "Range Error", "The value of A must be lower than 9.", Icon::Exclamation, OK, OK, {}},
      {9, "A", "1", "", "Range Error", "The value of A must be higher than 1.", Icon::Exclamation, OK, OK, {}},
      {10, "A", "1", "9", "Range Error", "The value of A must be between 1 and 9.", Icon::Exclamation, OK, OK, {}},
      {11, "A", "B", "", "Field Contents Error", "The value for A must be found in the B file.", Icon::Exclamation, OK, OK, {}},
      {12, "F", "", "", "Referential Integrity Update Error", "This record is referenced from the file F.  Linking field(s) have been restricted from change and have been reset to original values.", Icon::Exclamation, OK, OK, {}},
      {13, "F", "", "", "Referential Integrity Delete Error", "This record is referenced from the file F.  This record cannot be deleted while these references exist.", Icon::Exclamation, OK, OK, {}},
      {14, "", "", "", "Record Insert Error", "An error was experienced during the update of record.  Error: " + err + ".", Icon::Exclamation, OK, OK, {}},
      {15, "Busy", "", "", "Update Operation Error", "An error (" + err + ") was experienced when attempting to update a record from the file.  Probable Cause: Busy.", Icon::Exclamation, OK, OK, {}},
      {16, "", "", "", "Record Update Error", "An error was experienced changing this record.  Do you want to try to save again?", Icon::Exclamation, YES | NO | CANCEL, CANCEL, {}},
      {17, "F", "", "", "Delete Operation Error", "An error (" + err + ") was experienced when attempting to delete a record from the file F.", Icon::Exclamation, OK, OK, {}},
      {18, "", "", "", "Record Update Error", "An error was experienced deleting this record.  Do you want to try to save again?", Icon::Exclamation, YES | NO | CANCEL, CANCEL, {}},
      {19, "", "", "", "Invalid Request", "This procedure was called to insert a record, however inserts are not allowed for this procedure.  Press OK to return to the calling procedure", Icon::Exclamation, OK, OK, {}},
      {20, "", "", "", "Invalid Request", "This procedure was called to change a record, however changes are not allowed for this procedure.  Press OK to return to the calling procedure", Icon::Exclamation, OK, OK, {}},
      {21, "", "", "", "Invalid Request", "This procedure was called to delete a record, however deletions are not allowed for this procedure.  Press OK to return to the calling procedure", Icon::Exclamation, OK, OK, {}},
      {22, "F ", "", "", "File Creation Not Allowed", "The File Fwas not found, and creation of the file is not allowed.  Press OK to end this application.", Icon::Exclamation, OK, OK, "File Creation Error!"},
      {23, "", "", "", "Update Cancelled", "Are you sure you want to cancel?", Icon::Question, YES | NO, NO, {}},
      {24, "ope:Key", "", "", "Duplicate Key Error", "Adding this record creates a duplicate entry for the key:ope:Key", Icon::Exclamation, OK, OK, {}},
      {25, "", "", "", "Auto Increment Error", "Attempts to automatically number this record have failed.  Error: " + err + ".", Icon::Exclamation, RETRY | CANCEL, CANCEL, {}},
      {26, "F", "", "", "File Load Error", "F File Load Error.  Error: " + err + ".", Icon::Exclamation, OK, OK, {}},
      {27, "F", "", "", "Cancel Request", "Are you certain you want to stop loading F?", Icon::Question, OK | CANCEL, CANCEL, {}},
      {28, "F", "", "", "File Load Error", "F File Load Error.  The file you've requested contains no text.", Icon::Exclamation, OK, OK, {}},
      {29, "Down ", "", "", "End of File Error", "The end of the viewed file was encountered.  Do you want to start again from the beginning?", Icon::Question, YES | NO, YES, {}},
      {29, "down", "", "", "Beginning of File Error", "The beginning of the viewed file was encountered.  Do you want to start again from the end of the file?", Icon::Question, YES | NO, YES, {}},
      {30, "F", "", "", "File Access Error", "File (F) could not be opened.  Error: " + err + ".", Icon::Exclamation, OK, OK, {}},
      {31, "Put", "ope", "", "Process PUT Error", "An error was experienced when making changes to the ope file.  Error: " + err, Icon::Exclamation, OK, OK, {}},
      {31, "put", "ope", "", "Process DELETE Error", "An error was experienced when deleting a record from the ope file.  Error: " + err, Icon::Exclamation, OK, OK, {}},
      {32, "", "", "", "Confirm Delete", "You've selected to delete the highlighted record.  Press OK to confirm deletion of this record.", Icon::Question, OK | CANCEL, CANCEL, {}},
      {33, "", "", "", "Update Cancelled", "Do you want to save the changes to this record?", Icon::Question, YES | NO | CANCEL, NO, {}},
      {34, "Update", "ope", "", "Transaction Framing Error", "Error: (" + err + ") attempting to frame the update transaction on ope.  Update transaction cancelled.", Icon::Exclamation, OK, OK, {}},
      {35, "wd_operators", "", "", "Record Retrieval Error", "Error: (" + err + ") attempting to access a record from the wd_operators file.  Returning to previous window.", Icon::Exclamation, OK, OK, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("warning " + std::to_string(c.number));
    auto w = ui::standard_warning(c.number, c.t1, c.t2, c.t3);
    // The build for compatibility has no entry for 34 and 35, so the result is empty and must not
    // be dereferenced below.
    if (compatibility_build && c.number >= 34) {
      EXPECT_FALSE(w) << "the compatibility catalogue ends at 33";
      continue;
    }
    // Has to be an ASSERT, since the lines below dereference the result.
    ASSERT_TRUE(w);
    EXPECT_EQ(w->box.caption, c.caption);
    EXPECT_EQ(w->box.text, c.text);
    EXPECT_EQ(w->box.icon, c.icon);
    EXPECT_EQ(w->box.buttons, c.buttons);
    EXPECT_EQ(w->box.default_button, c.default_button);
    EXPECT_EQ(w->exit_text, c.exit_text);
  }
  // The numbers just outside both ends of the catalogue, and a negative one, give an empty result
  // rather than a box.
  for (int outside : {0, 36, -1}) EXPECT_FALSE(ui::standard_warning(outside)) << outside;
}

TEST_F(Warnings, AChangedRecordIsReportedWithoutAnErrorText) {
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kAccessTable, access_table.full_name), 0);
  store::close(table);  // leaves the last error at 0
  // With the last error at 0 the update failed for no reason of the store's, so warning 15 takes
  // another text and drops the cause passed in. With error 35 the same number quotes both the
  // error and the cause, as the catalogue test shows.
  auto w = ui::standard_warning(15, "ignored");
  ASSERT_TRUE(w);
  EXPECT_EQ(w->box.text, "This record was changed by another station.");
}

// A failure of the driver shows its own words and code: a damaged data
// file; on the server a database that refuses the connection (libpq's words,
// which quote the server's) and a table whose owner took away his own right
// to read it (the server's words), each with its SQLSTATE.
TEST_F(Warnings, AFileSystemErrorShowsTheDriversTextAndCode) {
  // One way to make the driver fail, with the words and code it must report. The failure comes
  // either from the open itself or from the first read on a table already open.
  struct Case {
    const char* what;
    std::function<void()> spoil;
    bool open_fails;       // else it is spoilt after the open, and the first read fails
    std::string text;      // the driver's text
    bool text_is_whole;    // else a part of it
    const char* sqlstate;  // on the server: what the text ends with, and the code packed
    int code;
  };
  std::vector<Case> cases;
  if (test::on_postgresql()) {
    // The order counts. The first case needs the right to read in order to open the table, and
    // nothing grants it back, so it must run before the second, whose own REVOKE then changes
    // nothing.
    cases = {
        {"the reading refused while the table is open",
         [this] { test::sqlite3_exec_on(ward_db(), "REVOKE SELECT ON access FROM CURRENT_USER"); }, false,
         "permission denied for table access (SQLSTATE 42501)", true, "42501", test::sqlstate("42501")},
        {"the reading refused before the open",
         [this] { test::sqlite3_exec_on(ward_db(), "REVOKE SELECT ON access FROM CURRENT_USER"); }, true,
         "permission denied for table access (SQLSTATE 42501)", true, "42501", test::sqlstate("42501")},
        {"the connection refused",
         [] {
           EXPECT_EQ(test::server_sql("DO $$BEGIN EXECUTE format('REVOKE CONNECT ON DATABASE %I FROM PUBLIC, "
                                      "CURRENT_USER', current_database()); END$$"),
                     "");
         },
         true, "permission denied for database", false, "08001", test::sqlstate("08001")},
    };
  } else {
    // A file filled with x lacks the header SQLite looks for, which it reports as code 26. There
    // is no SQLSTATE on this driver, hence the null pointer.
    cases = {{"a damaged file",
              [this] {
                std::filesystem::remove(ward_db());
                test::write_file(ward_db(), std::string(2048, 'x'));
              },
              true, "file is not a database", true, nullptr, 26}};
  }
  // The refused connection comes last: it is for good, and only a new
  // connection meets it (closing the last table closes the old one).
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    store::Table* table = nullptr;
    if (c.open_fails) {
      c.spoil();
      // The spoiling comes first, so the open fails and there is no table to close in this branch.
      ASSERT_EQ(store::open(table, kAccessTable, access_table.full_name), store::kFileSystemError);
    } else {
      ASSERT_EQ(store::open(table, kAccessTable, access_table.full_name), 0);
      c.spoil();
      AccessRecord record{};
      // Opening succeeded, so this shows that a failure met later, by a read, is reported in the
      // same way.
      EXPECT_EQ(store::get(table, kAccKey, &record), store::kFileSystemError);
      store::close(table);  // closing keeps the last error of the failed read
    }
    // Taken once, straight after the failure, and used for the expected texts below, so that those
    // checks also hold where only a part of the driver's words is known beforehand.
    const std::string text = store::driver_text();
    if (c.text_is_whole)
      EXPECT_EQ(text, c.text);
    else
      EXPECT_NE(text.find(c.text), std::string::npos) << text;
    if (c.sqlstate) {
      const std::string tail = std::string(" (SQLSTATE ") + c.sqlstate + ")";
      // The min keeps the start position from going below zero. The tail for 42501 has 17
      // characters, so a text of 10 would start at 0 and be compared whole, failing with a
      // readable message instead of an exception from substr.
      EXPECT_EQ(text.substr(text.size() - std::min(text.size(), tail.size())), tail) << text;
    }
    EXPECT_EQ(store::driver_code(), c.code);
    // For the damaged file this gives "file is not a database (26)". The driver's words and code
    // stand where the store's own error text and number stand for other errors, and warning 30
    // must carry the same string.
    const std::string expected = text + " (" + std::to_string(c.code) + ")";
    EXPECT_EQ(ui::store_error_text(), expected);
    EXPECT_EQ(ui::standard_warning(30, "F")->box.text, "File (F) could not be opened.  Error: " + expected + ".");
  }
}

TEST_F(Warnings, ShowingReturnsTheButtonOrEndsTheProgram) {
  // Answers are given by caption before the box is shown, since the headless interface has no
  // person to wait for.
  user.answer("Update Cancelled", YES);
  EXPECT_EQ(ui::show_standard_warning(23), YES);
  user.answer("Invalid Key", YES);
  EXPECT_EQ(ui::show_standard_warning(2, "F"), YES);
  user.answer("Invalid Key", NO);
  // The headless interface throws Halted where a real program would end, so the test can go on and
  // read the exit text. ADD_FAILURE is reached only if the call returns.
  try {
    ui::show_standard_warning(2, "F");
    ADD_FAILURE() << "answering No must end the program";
  } catch (const ui::headless::Halted& halted) {
    EXPECT_EQ(halted.exit_text, "Invalid Key!");
  }
  try {
    // Warning 1 offers only OK, so unlike warning 2 it ends the program without a choice.
    ui::show_standard_warning(1, "F");
    ADD_FAILURE() << "warning 1 must end the program";
  } catch (const ui::headless::Halted& halted) {
    EXPECT_EQ(halted.exit_text, "Invalid File!");
  }
  // The boxes shown so far stay in the list, so the check compares with this count rather than
  // with zero.
  const size_t shown = ui.boxes().size();
  EXPECT_EQ(ui::show_standard_warning(36), 0);
  EXPECT_EQ(ui::show_standard_warning(0), 0);
  EXPECT_EQ(ui.boxes().size(), shown) << "numbers outside the catalogue show nothing";
}

// Unlike the fixture above, this one only sets the file names and creates no security data:
// whether the data exists, and in what state, is what the tests vary.
class OpenTable : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    set_file_names();
  }
  // Tells the two outcomes of open_security_table apart: nullopt when it returned, the exit text
  // when it ended the program. An empty text still means that the program ended, so compare with
  // nullopt and not with "".
  std::optional<std::string> halt_text(SecurityTable& table, bool create_allowed) {
    try {
      ui::open_security_table(table, create_allowed);
    } catch (const ui::headless::Halted& halted) {
      return halted.exit_text;
    }
    return std::nullopt;
  }
};

TEST_F(OpenTable, OpensAnExistingTable) {
  create_security_file();
  EXPECT_EQ(halt_text(operators_table, false), std::nullopt);
  EXPECT_NE(operators_table.handle, nullptr);
  // A second call with the handle still open must return quietly, so callers need not check first.
  EXPECT_EQ(halt_text(operators_table, false), std::nullopt) << "already open is fine";
  EXPECT_TRUE(ui.boxes().empty());
}

TEST_F(OpenTable, InTheLibraryAMissingFileEndsTheHost) {
  // Leave to create is given and still has no effect: under the library's rules a missing file
  // ends the host with the library's own box instead of a numbered warning, and the last check
  // makes sure that no file was left behind.
  EXPECT_EQ(halt_text(operators_table, true), "");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Security");
  EXPECT_EQ(ui.boxes()[0].text, ui::kNoSecurityFileText);
  EXPECT_FALSE(test::file_exists(ward_db()));
}

TEST_F(OpenTable, InWdInitAMissingTableIsCreated) {
  // The utility's rules let a missing table be created, which the library's do not.
  ui::set_open_rules(ui::OpenRules::Utility);
  // Creating a table does not create the folder it lies in; without this line the open would end
  // in warning 4, as the first case of the next test shows.
  std::filesystem::create_directories(data);
  EXPECT_EQ(halt_text(log_table, true), std::nullopt);
  EXPECT_NE(log_table.handle, nullptr);
  EXPECT_TRUE(ui.boxes().empty());
  // Without leave to create: warning 4.
  EXPECT_EQ(halt_text(names_table, false), "File Creation Error!");
  EXPECT_EQ(ui.boxes().back().caption, "File Creation Error");
}

// A create the driver refuses is warning 4 with the driver's words, and
// leaves nothing half made: the table's create and its keys' are one.
TEST_F(OpenTable, InWdInitACreateThatFailsIsWarning4) {
  // An obstacle to creating the Access table. The driver_text is a function because it is asked
  // for only after prepare has run, and the flags leave out the cases a driver cannot have.
  struct Case {
    const char* what;
    bool sqlite, server;                      // the drivers it exists on
    std::function<void()> prepare;  // the obstacle
    std::function<std::string()> driver_text;
  } cases[] = {
      {"the data folder does not exist", true, false, [] {},
       [this] {
         return "unable to create database file " + ward_db() + ": No such file or directory (14)";
       }},
      {"a table holds the name of the table's key", true, true,
       [this] {
         // All tables but Access are made, then a plain table takes the name that the key of
         // Access needs. The table could be created and its key could not, which is the situation
         // where a half made table might stay behind.
         create_security_file(/*operators=*/true, /*access=*/false, /*names=*/true, /*log=*/true);
         test::sqlite3_exec_on(ward_db(), "CREATE TABLE acc_key (x INTEGER); INSERT INTO acc_key VALUES (7)");
       },
       [] { return test::name_taken_text("acc_key"); }},
      // Last: the database stays so.
      {"the database refuses a new schema", false, true,
       [this] {
         // The existing data has to go first, because only then does the open have to create the
         // schema that the database is about to refuse.
         remove_security_data();
         ASSERT_EQ(test::server_sql("DO $$ BEGIN EXECUTE format('REVOKE CREATE ON DATABASE %I FROM CURRENT_USER', "
                                    "current_database()); END $$"),
                   "");
       },
       [] { return test::permission_denied_text("database " + test::test_database()); }},
  };
  for (const Case& c : cases) {
    if (!(test::on_postgresql() ? c.server : c.sqlite)) continue;
    SCOPED_TRACE(c.what);
    // Set again for each case, because the library's state is reset at the end of the loop.
    ui::set_open_rules(ui::OpenRules::Utility);
    c.prepare();
    const bool existed = security_data_exists();
    // Taken after prepare and before the open, so the obstacle itself counts as the state to be
    // kept.
    const std::string before = existed ? test::stored_state(ward_db()) : "";
    EXPECT_EQ(halt_text(access_table, true), "File Creation Error!");
    ASSERT_EQ(ui.boxes().size(), 1u);
    EXPECT_EQ(ui.boxes()[0].caption, "File Creation Error");
    EXPECT_EQ(ui.boxes()[0].text, "Error: (" + c.driver_text() + ") creating " + access_table.full_name +
                                      ".  Press OK to end this application.");
    EXPECT_EQ(access_table.handle, nullptr);
    // With no data beforehand there is no state to compare, so the check is that there is still
    // none. Otherwise the stored state must be the same as before, which also covers the row put
    // into acc_key.
    if (!existed) {
      EXPECT_FALSE(security_data_exists()) << "nothing is created";
    } else {
      EXPECT_EQ(test::stored_state(ward_db()), before) << "nothing is created or changed";
    }
    // Each case counts on exactly one box, on closed handles and on file names that are set, so
    // all three are put right before the next one.
    ui.forget_boxes();
    test::reset_library_state();
    set_file_names();
  }
}

TEST_F(OpenTable, MissingKeysAreRebuiltOnYesAndEndTheProgramOnNo) {
  create_security_file();
  // Removes one index of the operators table behind the library's back; the records stay, so the
  // key can be rebuilt from them.
  auto drop_index = [&] {
    test::sqlite3_drop_index(ward_db(), "ope_loginkey");
  };
  drop_index();
  user.answer("Invalid Key", YES);
  EXPECT_EQ(halt_text(operators_table, false), std::nullopt);
  EXPECT_NE(operators_table.handle, nullptr);
  EXPECT_EQ(ui.boxes().size(), 1u) << "a good rebuild opens without a further box";
  // The table must be closed here: a table already open is accepted as it is, and the missing
  // index would not be noticed the second time.
  store::close(operators_table.handle);

  // That there is an index to drop again relies on the rebuild above having made it under the same
  // name.
  drop_index();
  user.answer("Invalid Key", NO);
  EXPECT_EQ(halt_text(operators_table, false), "Invalid Key!");
}

// Security data the store cannot read or change: on either rules an
// access error with the driver's words, and nothing is written to it.
TEST_F(OpenTable, ADamagedFileIsAnAccessErrorAndStaysAsItWas) {
  // On the server the damage is a right taken away and later given back, so one set of data serves
  // for all entries. For the SQLite file both statements stay empty and the damage is the content
  // itself.
  struct Damage {
    std::string what;
    std::string take, give_back;  // on the server: the refusal, and its end
    std::string driver_text;
  };
  std::vector<Damage> damages;
  if (test::on_postgresql()) {
    // The Access table, holding a record, that this role may no longer
    // use as a whole or in one kind of statement.
    create_security_file();
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kAccessTable, access_table.full_name), 0);
    AccessRecord record;
    // Clears the record by the table's definition before the one field is set. The stored row
    // gives the comparison below something that a wrong write could change.
    store::clear(kAccessTable, &record);
    record.operator_number = 1;
    ASSERT_EQ(store::add(table, &record), 0);
    store::close(table);
    const std::string table_refused = test::permission_denied_text("table access");
    // Losing a single kind of statement is enough: the open itself must already refuse the table,
    // rather than a later write that happens to need the missing right.
    for (const char* privilege : {"ALL", "SELECT", "INSERT", "UPDATE", "DELETE"})
      damages.push_back({std::string("no ") + privilege + " on the table",
                         std::string("REVOKE ") + privilege + " ON access FROM CURRENT_USER",
                         std::string("GRANT ") + privilege + " ON access TO CURRENT_USER", table_refused});
    damages.push_back({"no use of the schema", "REVOKE USAGE ON SCHEMA ward FROM CURRENT_USER",
                       "GRANT USAGE ON SCHEMA ward TO CURRENT_USER", test::permission_denied_text("schema ward")});
  } else {
    std::filesystem::create_directories(data);
    // Plain characters instead of a SQLite header, so the open fails with code 26 under both
    // rules.
    test::write_file(ward_db(), std::string(3000, '#'));
    damages.push_back({"not a database", "", "", "file is not a database (26)"});
  }
  // Read while the role still has all its rights; every pass below is compared with this one
  // state.
  const std::string before = test::stored_state(ward_db());
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Under the utility's rules a table that cannot be read must not be taken for a missing one,
    // or the open would try to create it over the existing data.
    for (auto rules : {ui::OpenRules::Library, ui::OpenRules::Utility}) {
      ui::set_open_rules(rules);
      if (!damage.take.empty()) test::sqlite3_exec_on(ward_db(), damage.take);
      EXPECT_EQ(halt_text(access_table, true), "Disk Error");
      // The boxes add up over the passes, so the newest is the one to look at; back needs a list
      // that is not empty.
      ASSERT_FALSE(ui.boxes().empty());
      EXPECT_EQ(ui.boxes().back().caption, "File Access Error");
      EXPECT_EQ(ui.boxes().back().text,
                "File (" + access_table.full_name + ") could not be opened.  Error: " + damage.driver_text + ".");
      EXPECT_EQ(access_table.handle, nullptr);
      // The right is given back before the state is read, and so the next pass also starts with
      // full rights.
      if (!damage.give_back.empty()) test::sqlite3_exec_on(ward_db(), damage.give_back);
      EXPECT_EQ(test::stored_state(ward_db()), before);
    }
  }
}

TEST_F(OpenTable, AChangedLayoutIsAnInvalidFile) {
  create_security_file();
  // The table keeps its name but has one foreign column, so it is found and yet does not fit the
  // definition. That is warning 1, and not a missing table or a missing key, for which a rebuild
  // would be offered.
  test::sqlite3_exec_on(ward_db(), "DROP TABLE \"log\"; CREATE TABLE \"log\" (x INTEGER)");
  EXPECT_EQ(halt_text(log_table, false), "Invalid File!");
  EXPECT_EQ(ui.boxes().back().caption, "Invalid File");
}

}  // namespace
}  // namespace warden
