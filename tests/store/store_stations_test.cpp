// Record store tests with a second workstation (a child process with its
// own connection): change detection on watched records, batches that other
// stations see whole or not at all, and the journal settings.
#include <optional>
#include <stdexcept>
#include <vector>

#include "store_testing.h"

namespace warden::store::testing {
namespace {

// What the other station does to Ann's record between our read and our write.
enum class Meddling { ChangePassword, ChangeName, Delete, Nothing };

int meddle(const std::string& name, Meddling what) {
  Table* ope = nullptr;
  if (int32_t code = open(ope, kOperatorsTable, name)) return code;
  OperatorRecord r = operator_record("", "Ann", "Smith");
  int32_t code = get(ope, kOpeKey, &r);
  if (code == 0) {
    switch (what) {
      case Meddling::ChangePassword:
        set_text(r.password, "changed elsewhere");
        code = put(ope, &r);
        break;
      case Meddling::ChangeName:
        set_text(r.firstname, "Anna");
        code = put(ope, &r);
        break;
      case Meddling::Delete:
        code = erase(ope);
        break;
      case Meddling::Nothing:
        break;
    }
  }
  close(ope);
  return code;
}

struct ChangeCase {
  const char* what;
  Meddling meddling;
  bool watched;    // read with reget() rather than get()
  bool erasing;    // our write is erase() rather than put()
  int32_t expected;
};

const ChangeCase kChangeCases[] = {
    {"watched, password changed, put", Meddling::ChangePassword, true, false, kRecordChanged},
    {"watched, name changed, put", Meddling::ChangeName, true, false, kRecordChanged},
    {"watched, deleted, put", Meddling::Delete, true, false, kRecordChanged},
    {"watched, password changed, erase", Meddling::ChangePassword, true, true, kRecordChanged},
    {"watched, deleted, erase", Meddling::Delete, true, true, kRecordChanged},
    {"watched, untouched, put", Meddling::Nothing, true, false, kNoError},
    {"watched, untouched, erase", Meddling::Nothing, true, true, kNoError},
    {"not watched, password changed, put", Meddling::ChangePassword, false, false, kNoError},
};

TEST(StoreStations, AWatchedRecordChangedByAnotherStationIsNotOverwritten) {
  TempFolder folder;
  const std::string name = folder.table_name("ope");
  Station other([&](int round) { return meddle(name, kChangeCases[round].meddling); });

  for (const ChangeCase& c : kChangeCases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(create(kOperatorsTable, name), 0);
    Table* ope = nullptr;
    ASSERT_EQ(open(ope, kOperatorsTable, name), 0);
    OperatorRecord ann = operator_record("ann", "Ann", "Smith");
    ASSERT_EQ(add(ope, &ann), 0);

    OperatorRecord mine = operator_record("", "Ann", "Smith");
    ASSERT_EQ(get(ope, kOpeKey, &mine), 0);
    if (c.watched) {
      ASSERT_EQ(reget(ope, position(ope), &mine), 0);
    }
    ASSERT_EQ(other.go(), 0);

    set_text(mine.password, "changed here");
    EXPECT_EQ(c.erasing ? erase(ope) : put(ope, &mine), c.expected);
    EXPECT_EQ(error_code(), c.expected);

    // What the file holds now: ours only when our write went through.
    OperatorRecord stored;
    int32_t found = get_by_number(ope, 1, &stored);
    if (c.expected == kNoError && c.erasing) {
      EXPECT_EQ(found, kRecordNotFound);
    } else if (c.expected == kNoError) {
      ASSERT_EQ(found, 0);
      EXPECT_EQ(text_of(stored.password), text_of(mine.password));
    } else if (c.meddling == Meddling::Delete) {
      EXPECT_EQ(found, kRecordNotFound);
    } else {
      ASSERT_EQ(found, 0);
      EXPECT_NE(text_of(stored.password), text_of(mine.password));
    }
    close(ope);
    remove_data(folder);
  }
}

TEST(StoreStations, AfterA89TheRecordCanBeReReadAndWritten) {
  TempFolder folder;
  const std::string name = folder.table_name("ope");
  Station other([&](int) { return meddle(name, Meddling::ChangePassword); });
  ASSERT_EQ(create(kOperatorsTable, name), 0);
  Table* ope = nullptr;
  ASSERT_EQ(open(ope, kOperatorsTable, name), 0);
  OperatorRecord r = operator_record("ann", "Ann", "Smith");
  ASSERT_EQ(add(ope, &r), 0);
  const Position token = position(ope);

  ASSERT_EQ(reget(ope, token, &r), 0);
  ASSERT_EQ(other.go(), 0);
  r.number = 5;
  ASSERT_EQ(put(ope, &r), kRecordChanged);

  ASSERT_EQ(reget(ope, token, &r), 0);
  OperatorRecord theirs = operator_record("", "", "");
  set_text(theirs.password, "changed elsewhere");
  EXPECT_EQ(text_of(r.password), text_of(theirs.password));
  r.number = 5;
  EXPECT_EQ(put(ope, &r), 0);
  r.number = 6;
  EXPECT_EQ(put(ope, &r), 0) << "our own rewrite is not a change by another station";
  close(ope);
}

// Counts the records of two tables of one file, as another station sees them.
int count_both(const TempFolder& folder) {
  Table* ope = nullptr;
  Table* access = nullptr;
  int result = -1;
  if (open(ope, kOperatorsTable, folder.table_name("ope")) == 0 &&
      open(access, kAccessTable, folder.table_name("access")) == 0)
    result = count(ope) * 100 + count(access);
  close(ope);
  close(access);
  return result;
}

// Two tables of one file open, and another station that counts them.
class BatchesOverTwoTables : public OperatorsAndAccess {
 protected:
  // Inside a batch the caller holds: Ann in one table, and her access in
  // the other from an inner batch, committed.
  void add_ann_and_her_access_in_an_inner_batch() {
    OperatorRecord r = operator_record("ann", "Ann", "Smith");
    ASSERT_EQ(add(ope_, &r), 0);
    Batch inner(access_);
    ASSERT_TRUE(inner.active());
    AccessRecord a = access_record(1, 1, 0, 3);
    ASSERT_EQ(add(access_, &a), 0);
    EXPECT_EQ(inner.commit(), 0);
  }

  // Forked before SetUp opens any connection of ours.
  Station other_{[this](int) { return count_both(folder_); }};
};

TEST_F(BatchesOverTwoTables, NestedBatchesOverTablesOfOneFileCommitTogetherAtTheOutermostEnd) {
  {
    Batch outer(ope_);
    ASSERT_TRUE(outer.active());
    add_ann_and_her_access_in_an_inner_batch();
    EXPECT_EQ(other_.go(), 0) << "nothing is visible before the outermost batch ends";
    EXPECT_EQ(count(ope_), 1) << "the batch's own station sees its writes";
  }  // commits here
  EXPECT_EQ(other_.go(), 101);
}

// An exception through a batch (a host's handler failing inside an
// operation) must not commit half of it: the outermost transaction rolls
// back, inner batches' commits included, and the next batch starts clean.
TEST_F(BatchesOverTwoTables, AnExceptionThroughABatchRollsTheWholeTransactionBack) {
  try {
    Batch outer(ope_);
    add_ann_and_her_access_in_an_inner_batch();
    throw std::runtime_error("the host's handler broke");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(count(ope_), 0);
  EXPECT_EQ(count(access_), 0);
  EXPECT_EQ(other_.go(), 0) << "another station sees nothing of it, and is not held off";
  {
    Batch again(ope_);
    ASSERT_TRUE(again.active());
    OperatorRecord r = operator_record("bob", "Bob", "Jones");
    ASSERT_EQ(add(ope_, &r), 0);
  }
  EXPECT_EQ(other_.go(), 100);
}

// A batch given up after a failure keeps nothing of either table: at once
// when it is the outermost, and at the outermost end when it is inner (the
// outer commit then says so). The error that led there stays reported.
TEST_F(BatchesOverTwoTables, ARolledBackBatchKeepsNothingOfEitherTable) {
  for (bool inner : {false, true}) {
    SCOPED_TRACE(inner ? "an inner batch" : "the outermost batch");
    std::optional<Batch> outer;
    if (inner) outer.emplace(ope_);
    {
      Batch batch(ope_);
      ASSERT_TRUE(batch.active());
      OperatorRecord r = operator_record("ann", "Ann", "Smith");
      ASSERT_EQ(add(ope_, &r), 0);
      AccessRecord a = access_record(1, 1, 0, 3);
      ASSERT_EQ(add(access_, &a), 0);
      ASSERT_EQ(add(access_, &a), kDuplicateKey);
      batch.rollback();
      EXPECT_EQ(error_code(), kDuplicateKey);
      EXPECT_EQ(batch.commit(), 0) << "nothing left to commit";
    }
    if (outer) {
      EXPECT_EQ(other_.go(), 0);
      EXPECT_EQ(outer->commit(), kFileSystemError);
    }
    EXPECT_EQ(other_.go(), 0) << "another station sees nothing of it";
    EXPECT_EQ(count(ope_), 0);
    EXPECT_EQ(count(access_), 0);
  }
}

// A write the file refuses inside a batch (a full disk) takes the whole
// batch with it, on either driver: every later call in it fails, its
// commit says so, and nothing of it lands. A key already held is no such
// failure: it stores nothing and the batch goes on.
TEST_F(BatchesOverTwoTables, AWriteTheFileRefusesInsideABatchUndoesTheWholeBatch) {
  test::refuse_writes(folder_.db_path(), "full_disk", "access", "INSERT", "disk full");
  {
    Batch batch(ope_);
    ASSERT_TRUE(batch.active());
    OperatorRecord ann = operator_record("ann", "Ann", "Smith");
    ASSERT_EQ(add(ope_, &ann), 0);
    EXPECT_EQ(add(ope_, &ann), kDuplicateKey);
    OperatorRecord bob = operator_record("bob", "Bob", "Jones");
    ASSERT_EQ(add(ope_, &bob), 0) << "a duplicate key leaves the batch as it was";

    AccessRecord a = access_record(1, 1, 0, 3);
    EXPECT_EQ(add(access_, &a), kFileSystemError);
    EXPECT_EQ(driver_text().rfind("disk full", 0), 0u) << driver_text();
    OperatorRecord cy = operator_record("cy", "Cy", "Young");
    EXPECT_EQ(add(ope_, &cy), kFileSystemError) << "the batch can only roll back now";
    EXPECT_EQ(driver_text(), "the transaction was rolled back");
    EXPECT_EQ(count(ope_), -1);
    EXPECT_EQ(other_.go(), 0) << "another station sees nothing of it meanwhile";
    EXPECT_EQ(batch.commit(), kFileSystemError);
    EXPECT_EQ(driver_text(), "the transaction was rolled back");
  }
  EXPECT_EQ(other_.go(), 0) << "another station sees nothing of it";
  EXPECT_EQ(count(ope_), 0);
  {
    Batch again(ope_);
    ASSERT_TRUE(again.active());
    OperatorRecord dee = operator_record("dee", "Dee", "Fox");
    ASSERT_EQ(add(ope_, &dee), 0);
  }
  EXPECT_EQ(other_.go(), 100) << "the next batch starts clean";
}

// What a station's write that waited out its lock timeout reports.
bool lock_timed_out() {
  if (error_code() != kFileSystemError) return false;
  return test::on_postgresql() ? driver_code() == test::sqlstate("55P03") : (driver_code() & 0xff) == SQLITE_BUSY;
}

// SQLite's batch holds the file's write lock, so even a single write of
// another station waits; the server locks rows, and a batch holds off the
// other stations' batches on the schema (what registration relies on).
TEST(StoreStations, ABatchKeepsOtherStationsFromWritingUntilItEnds) {
  TempFolder folder;
  const std::string name = folder.table_name("ope");
  const bool their_write_in_a_batch = test::on_postgresql();
  Station other([&](int round) {
    configure(test::test_store_options(Options{false, 200}));
    Table* ope = nullptr;
    if (int32_t code = open(ope, kOperatorsTable, name)) return code;
    OperatorRecord r = operator_record("b" + std::to_string(round), "Bob", "Jones" + std::to_string(round));
    int result;
    {
      Batch batch(their_write_in_a_batch ? ope : nullptr);
      if (their_write_in_a_batch && !batch.active()) {
        result = lock_timed_out() ? 1 : -error_code();
      } else {
        int32_t code = add(ope, &r);
        result = code == kFileSystemError ? (lock_timed_out() ? 1 : -driver_code()) : code;
      }
    }
    close(ope);
    return result;
  });
  ASSERT_EQ(create(kOperatorsTable, name), 0);
  Table* ope = nullptr;
  ASSERT_EQ(open(ope, kOperatorsTable, name), 0);
  {
    Batch batch(ope);
    OperatorRecord r = operator_record("ann", "Ann", "Smith");
    ASSERT_EQ(add(ope, &r), 0);
    EXPECT_EQ(other.go(), 1) << "the other station waited its timeout and gave up";
    ASSERT_EQ(batch.commit(), 0);
    EXPECT_FALSE(batch.active());
  }
  EXPECT_EQ(other.go(), 0);
  EXPECT_EQ(count(ope), 2);
  close(ope);
}

TEST(StoreStations, ABatchOnAClosedTableIsInactive) {
  Batch batch(nullptr);
  EXPECT_FALSE(batch.active());
  EXPECT_EQ(error_code(), kFileNotOpen);
  EXPECT_EQ(batch.commit(), 0);
}

std::string journal_mode(const std::string& db_path) {
  sqlite3* db = nullptr;
  std::string mode;
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_open_v2(db_path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
      sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
      sqlite3_step(stmt) == SQLITE_ROW)
    mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  return mode;
}

TEST(StoreStations, TheJournalIsARollbackJournalUnlessWalIsChosen) {
  WARDEN_SQLITE_ONLY("the server keeps its own journal");
  TempFolder folder;
  ASSERT_EQ(create(kOperatorsTable, folder.table_name("ope", "Default")), 0);
  EXPECT_EQ(journal_mode(folder.db_path("Default")), "delete");

  configure(test::test_store_options(Options{true, 10000}));
  ASSERT_EQ(create(kOperatorsTable, folder.table_name("ope", "Local")), 0);
  configure(test::test_store_options());
  EXPECT_EQ(journal_mode(folder.db_path("Local")), "wal");

  // Both kinds of file work the same for the store.
  for (const char* file : {"Default", "Local"}) {
    Table* ope = nullptr;
    ASSERT_EQ(open(ope, kOperatorsTable, folder.table_name("ope", file)), 0);
    OperatorRecord r = operator_record("ann", "Ann", "Smith");
    EXPECT_EQ(add(ope, &r), 0);
    EXPECT_EQ(count(ope), 1);
    close(ope);
  }
}

// The server ends our session (as a restart does) in the middle of work:
// the next call on its own connects again and answers, a batch cut off
// fails with 90 and leaves nothing behind, and the call after it reconnects.
TEST(StoreServer, ALostConnectionIsMadeAnewAndABatchCutOffLeavesNothing) {
  if (!test::on_postgresql()) GTEST_SKIP() << "PostgreSQL only: SQLite has no connection to lose";
  TempFolder folder;
  const std::string name = folder.table_name("ope");
  ASSERT_EQ(create(kOperatorsTable, name), 0);
  Table* ope = nullptr;
  ASSERT_EQ(open(ope, kOperatorsTable, name), 0);
  OperatorRecord ann = operator_record("ann", "Ann", "Smith");
  ASSERT_EQ(add(ope, &ann), 0);
  const std::string end_sessions =
      "SELECT pg_terminate_backend(pid) FROM pg_stat_activity "
      "WHERE datname = current_database() AND pid <> pg_backend_pid()";

  ASSERT_EQ(test::server_sql(end_sessions), "");
  EXPECT_EQ(count(ope), 1) << "the call reconnects and runs again: " << driver_text();
  EXPECT_EQ(error_code(), 0);

  {
    Batch batch(ope);
    ASSERT_TRUE(batch.active());
    OperatorRecord bob = operator_record("bob", "Bob", "Jones");
    ASSERT_EQ(add(ope, &bob), 0);
    ASSERT_EQ(test::server_sql(end_sessions), "");
    OperatorRecord cid = operator_record("cid", "Cid", "Brown");
    EXPECT_EQ(add(ope, &cid), kFileSystemError);
    EXPECT_NE(driver_code(), 0);
    EXPECT_NE(driver_text().find("terminat"), std::string::npos) << driver_text();
    EXPECT_EQ(batch.commit(), kFileSystemError) << "the cut-off transaction is not committed";
  }
  EXPECT_EQ(count(ope), 1) << "nothing of the batch was written";
  OperatorRecord dan = operator_record("dan", "Dan", "White");
  EXPECT_EQ(add(ope, &dan), 0);
  EXPECT_EQ(count(ope), 2);
  close(ope);
}

}  // namespace
}  // namespace warden::store::testing
