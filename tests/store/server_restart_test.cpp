// The server stopped and started again during a session, on a cluster of
// the test's own (the one the other tests share must stay up): calls while
// it is down fail with 90 and libpq's or the server's words, a batch it
// cut off leaves nothing behind, and after the start the next call works.
#include <cstdlib>

#include "store_testing.h"
#include "support/own_cluster.h"

namespace warden::store::testing {
namespace {

bool has(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

TEST(StoreServerRestart, CallsWhileTheServerIsDownFailWithItsWordsAndTheNextAfterItsStartWorks) {
  if (!test::OwnCluster::server_installed() && !std::getenv("WARDEN_TEST_PG"))
    GTEST_SKIP() << "no PostgreSQL server installed (the postgresql package) and no WARDEN_TEST_PG";
  test::OwnCluster cluster;
  ASSERT_TRUE(cluster.start()) << cluster.why();
  Options options{false, 1000};
  options.driver = DriverKind::PostgreSQL;
  options.connection = cluster.connection();
  configure(options);

  TempFolder folder;
  const std::string name = folder.table_name("ope");
  ASSERT_EQ(create(kOperatorsTable, name), 0) << driver_text();
  Table* ope = nullptr;
  ASSERT_EQ(open(ope, kOperatorsTable, name), 0);
  OperatorRecord ann = operator_record("ann", "Ann", "Smith");
  ASSERT_EQ(add(ope, &ann), 0);

  {
    Batch batch(ope);
    ASSERT_TRUE(batch.active());
    OperatorRecord bob = operator_record("bob", "Bob", "Jones");
    ASSERT_EQ(add(ope, &bob), 0);
    ASSERT_TRUE(cluster.down()) << cluster.why();
    OperatorRecord cid = operator_record("cid", "Cid", "Brown");
    EXPECT_EQ(add(ope, &cid), kFileSystemError);
    EXPECT_EQ(error_code(), kFileSystemError);
    EXPECT_NE(driver_code(), 0);
    // The server's goodbye when it got to say it, else libpq's.
    EXPECT_TRUE(has(driver_text(), "terminating connection") || has(driver_text(), "server closed the connection"))
        << driver_text();
    EXPECT_EQ(batch.commit(), kFileSystemError) << "the cut-off transaction is not committed";
  }

  // While it is down every call fails the same way, with libpq's words.
  EXPECT_EQ(count(ope), -1);
  EXPECT_EQ(error_code(), kFileSystemError);
  EXPECT_TRUE(has(driver_text(), "connection to server") && has(driver_text(), "failed")) << driver_text();
  OperatorRecord dan = operator_record("dan", "Dan", "White");
  EXPECT_EQ(add(ope, &dan), kFileSystemError);
  EXPECT_TRUE(has(driver_text(), "connection to server")) << driver_text();
  {
    Batch batch(ope);
    EXPECT_FALSE(batch.active());
    EXPECT_EQ(error_code(), kFileSystemError);
  }
  OperatorRecord found = operator_record("", "Ann", "Smith");
  EXPECT_EQ(get(ope, kOpeKey, &found), kFileSystemError);

  ASSERT_TRUE(cluster.up()) << cluster.why();
  EXPECT_EQ(count(ope), 1) << "the next call reconnects; nothing of the batch or the failed add was written";
  EXPECT_EQ(add(ope, &dan), 0) << driver_text();
  EXPECT_EQ(count(ope), 2);
  found = operator_record("", "Ann", "Smith");
  EXPECT_EQ(get(ope, kOpeKey, &found), 0);
  EXPECT_EQ(text_of(found.firstname), text_of(ann.firstname));
  close(ope);
  configure(test::test_store_options());
}

}  // namespace
}  // namespace warden::store::testing
