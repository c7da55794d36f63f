// Change stamps: what a cache of values read from a data file trusts. A
// stamp must move at every commit to the file, made here or by another
// station (a child process with its own connection), in both journal modes,
// and must never be known where it could not tell.
#include "store_testing.h"
#include "support/drivers.h"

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

INSTANTIATE_TEST_SUITE_P(Journals, ChangeStamps, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Wal" : "Rollback"; });

}  // namespace
}  // namespace warden::store::testing
