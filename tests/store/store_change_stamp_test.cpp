// Change stamps: what a cache of values read from a data file trusts. A
// stamp must move at every commit to the file, made here or by another
// station (a child process with its own connection), in both journal modes,
// also after a backup is copied back over the file, and must never be known
// where it could not tell; a file replaced under its path is refused.
#include <chrono>
#include <filesystem>
#include <thread>

#include "store_testing.h"
#include "support/drivers.h"
#include "support/process.h"

namespace warden::store::testing {
namespace {

class ChangeStamps : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    WARDEN_SQLITE_ONLY("the stamp is read from the data file's header");
    configure(Options{GetParam(), 10000});
  }
  void TearDown() override { configure(Options{}); }
  std::string access_name() const { return folder.table_name("access"); }
  TempFolder folder;
};

// Adds one access record through its own connection, as another station.
int another_station_adds(const std::string& name, int16_t hash) {
  Table* table = nullptr;
  if (int32_t code = open(table, kAccessTable, name)) return code;
  AccessRecord r = access_record(1, 1, hash, 3);
  const int32_t code = add(table, &r);
  close(table);
  return code;
}

TEST_P(ChangeStamps, MoveAtEveryCommitOfAnyStationAndOnlyThen) {
  ASSERT_EQ(create(kAccessTable, access_name()), 0);
  const std::string name = access_name();
  Station other([&](int round) { return another_station_adds(name, static_cast<int16_t>(100 + round)); });

  Table* table = nullptr;
  ASSERT_EQ(open(table, kAccessTable, name), 0);
  AccessRecord r = access_record(1, 1, 1, 3);
  ASSERT_EQ(add(table, &r), 0);

  ChangeStamp before = change_stamp(table);
  ASSERT_TRUE(before.known()) << "a file in a local temporary folder";
  // Reads change nothing.
  EXPECT_EQ(get(table, kAccKey, &r), 0);
  EXPECT_EQ(count(table), 1);
  EXPECT_EQ(change_stamp(table), before);

  for (int round = 0; round < 20; ++round) {
    ASSERT_EQ(other.go(), 0);
    const ChangeStamp after = change_stamp(table);
    EXPECT_TRUE(after.known());
    EXPECT_NE(after, before) << "another station's commit " << round;
    before = after;
  }

  // Our own writes, alone and in a batch.
  r = access_record(1, 2, 1, 3);
  ASSERT_EQ(add(table, &r), 0);
  ChangeStamp after = change_stamp(table);
  EXPECT_NE(after, before);
  before = after;
  {
    Batch batch(table);
    r.access = 0;
    ASSERT_EQ(put(table, &r), 0);
    EXPECT_FALSE(change_stamp(table).known()) << "inside the batch the file is not what others see";
    ASSERT_EQ(batch.commit(), 0);
  }
  after = change_stamp(table);
  EXPECT_NE(after, before);
  EXPECT_EQ(change_stamp(table), after);
  {
    // What a scope reads is filed under the stamp of the state it read.
    ReadScope scope(table);
    ASSERT_EQ(get(table, kAccKey, &r), 0);
    EXPECT_EQ(change_stamp(table), after);
  }
  EXPECT_EQ(change_stamp(table), after);
  close(table);
}

// In WAL mode another station commits while a scope reads its snapshot: the
// scope's values must not be filed under the newer state.
TEST(ChangeStampsWal, AScopeNeverTakesTheStampOfACommitItDoesNotSee) {
  WARDEN_SQLITE_ONLY("the stamp is read from the WAL index");
  configure(Options{true, 10000});
  TempFolder folder;
  const std::string name = folder.table_name("access");
  ASSERT_EQ(create(kAccessTable, name), 0);
  Station other([&](int round) { return another_station_adds(name, static_cast<int16_t>(100 + round)); });
  Table* table = nullptr;
  ASSERT_EQ(open(table, kAccessTable, name), 0);
  AccessRecord r = access_record(1, 1, 1, 3);
  ASSERT_EQ(add(table, &r), 0);
  ChangeStamp in_scope;
  {
    ReadScope scope(table);
    ASSERT_EQ(count(table), 1);
    ASSERT_EQ(other.go(), 0);
    EXPECT_EQ(count(table), 1) << "the scope reads its snapshot";
    in_scope = change_stamp(table);
  }
  const ChangeStamp now = change_stamp(table);
  EXPECT_TRUE(now.known());
  EXPECT_NE(in_scope, now);
  close(table);
  configure(Options{});
}

TEST_P(ChangeStamps, AFileOpenedAgainNeverRepeatsAnEarlierStamp) {
  ASSERT_EQ(create(kAccessTable, access_name()), 0);
  Table* table = nullptr;
  ASSERT_EQ(open(table, kAccessTable, access_name()), 0);
  const ChangeStamp first = change_stamp(table);
  close(table);
  // Another file whose counters start where the first one's did.
  ASSERT_EQ(create(kAccessTable, folder.table_name("access", "Other")), 0);
  ASSERT_EQ(open(table, kAccessTable, folder.table_name("access", "Other")), 0);
  EXPECT_TRUE(change_stamp(table).known());
  EXPECT_NE(change_stamp(table), first);
  close(table);
  ASSERT_EQ(open(table, kAccessTable, access_name()), 0);
  EXPECT_NE(change_stamp(table), first);
  close(table);
  EXPECT_FALSE(change_stamp(nullptr).known());
}

// ---- a copy of the file put back over it

// The change counter in the file's header (bytes 24 to 27, big-endian).
uint32_t change_counter(const std::string& db) {
  const std::string header = file_bytes(db).substr(0, 28);
  uint32_t counter = 0;
  for (int i = 24; i < 28; ++i) counter = counter << 8 | static_cast<unsigned char>(header[i]);
  return counter;
}

// Runs cp or mv as an administrator would; fails the test when it fails.
void run_tool(const std::string& tool, const std::string& from, const std::string& to) {
  const test::ProcessResult done = test::run_program(tool, {from, to}, "/", std::nullopt);
  ASSERT_EQ(done.status, 0) << tool << " " << from << " " << to << ": " << done.err;
}

// A backup copied back over the file (cp, the same inode) and then commits
// of another station until the change counter is back at the value it had
// when a stamp was taken: the file's size is not what it was then, so the
// stamp moves, as SQLite itself drops its cached pages.
TEST(ChangeStampsRestore, ABackupCopiedBackOverTheFileMovesTheStamp) {
  WARDEN_SQLITE_ONLY("a copy of the data file");
  configure(Options{false, 10000});
  TempFolder folder;
  const std::string name = folder.table_name("access"), db = folder.db_path(), backup = folder.path() + "/backup.db";
  ASSERT_EQ(create(kAccessTable, name), 0);
  // Round 0 makes the file grow by many pages in one commit; each later
  // round is one small commit.
  Station other([&](int round) {
    Table* table = nullptr;
    if (int32_t code = open(table, kAccessTable, name)) return code;
    int32_t code = 0;
    Batch batch(table);
    for (int i = 0; i < (round == 0 ? 2000 : 1) && code == 0; ++i) {
      AccessRecord r = access_record(2, static_cast<int16_t>(round), static_cast<int16_t>(i), 3);
      code = add(table, &r);
    }
    if (code == 0) code = batch.commit();
    close(table);
    return code;
  });
  Table* table = nullptr;
  ASSERT_EQ(open(table, kAccessTable, name), 0);
  AccessRecord r = access_record(1, 1, 1, 41);
  ASSERT_EQ(add(table, &r), 0);
  run_tool("/bin/cp", db, backup);

  ASSERT_EQ(other.go(), 0);
  const ChangeStamp grown = change_stamp(table);
  ASSERT_TRUE(grown.known());
  const uint32_t counter = change_counter(db);
  ASSERT_EQ(count(table), 2001);

  run_tool("/bin/cp", backup, db);
  for (int commits = 0; change_counter(db) != counter && commits < 100; ++commits) ASSERT_EQ(other.go(), 0);
  ASSERT_EQ(change_counter(db), counter) << "the counter came back to the stamp's";
  EXPECT_NE(change_stamp(table), grown);
  EXPECT_LT(count(table), 2001) << "the file is read as it is now";
  close(table);
  configure(Options{});
}

// What replaces the file under its path, and what a table opened again
// then finds: the copy's one record, or no file.
struct Replacement {
  const char* what;
  bool moved;  // mv a copy over the path; else rm the file
  int32_t reopened_count;
  int32_t reopen_code;
};

void PrintTo(const Replacement& c, std::ostream* out) { *out << c.what; }

class ChangeStampsReplaced : public ::testing::TestWithParam<Replacement> {};

// A copy moved over the path (mv, another inode) or the file deleted (rm):
// within a second every call on the open table is refused with a message
// naming the file, instead of reading the deleted file no other station
// sees; a table opened again finds what the path names now. (In WAL mode
// the old file's WAL stays beside the path and SQLite pairs it with the new
// file: there a restore waits until no station runs.)
TEST_P(ChangeStampsReplaced, AFileReplacedUnderItsPathIsRefusedUntilOpenedAgain) {
  WARDEN_SQLITE_ONLY("a copy of the data file");
  const Replacement& c = GetParam();
  configure(Options{false, 10000});
  TempFolder folder;
  const std::string name = folder.table_name("access"), db = folder.db_path(), copy = folder.path() + "/copy.db";
  ASSERT_EQ(create(kAccessTable, name), 0);
  Table* table = nullptr;
  ASSERT_EQ(open(table, kAccessTable, name), 0);
  AccessRecord r = access_record(1, 1, 1, 41);
  ASSERT_EQ(add(table, &r), 0);
  ASSERT_EQ(tamper(db, "VACUUM INTO '" + copy + "'"), SQLITE_OK);  // a consistent copy in any journal mode
  r = access_record(1, 1, 2, 40);
  ASSERT_EQ(add(table, &r), 0);
  ASSERT_EQ(count(table), 2);

  if (c.moved)
    run_tool("/bin/mv", copy, db);
  else
    ASSERT_TRUE(std::filesystem::remove(db));
  // The path is looked at once a second at most.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  EXPECT_FALSE(change_stamp(table).known());
  EXPECT_EQ(count(table), -1);
  EXPECT_EQ(error_code(), kFileSystemError);
  EXPECT_NE(driver_text().find("the data file " + db + " is no longer the file this station opened"),
            std::string::npos)
      << driver_text();
  r = access_record(1, 1, 1, 0);
  EXPECT_EQ(get(table, kAccKey, &r), kFileSystemError);
  r = access_record(1, 1, 3, 39);
  EXPECT_EQ(add(table, &r), kFileSystemError);
  {
    Batch batch(table);
    EXPECT_FALSE(batch.active());
  }
  close(table);

  EXPECT_EQ(open(table, kAccessTable, name), c.reopen_code);
  if (table) {
    EXPECT_EQ(count(table), c.reopened_count);
    EXPECT_TRUE(change_stamp(table).known());
    close(table);
  }
  configure(Options{});
}

const Replacement kReplacements[] = {
    {"mv a copy over it", true, 1, kNoError},
    {"rm", false, 0, kFileNotFound},
};

INSTANTIATE_TEST_SUITE_P(Replacements, ChangeStampsReplaced, ::testing::ValuesIn(kReplacements),
                         [](const auto& info) { return info.param.moved ? "Moved" : "Deleted"; });

INSTANTIATE_TEST_SUITE_P(Journals, ChangeStamps, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wal" : "Rollback"; });

}  // namespace
}  // namespace warden::store::testing
