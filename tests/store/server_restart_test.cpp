// The server stopped and started again during a session, on a cluster of
// the test's own (the one the other tests share must stay up): calls while
// it is down fail with 90 and libpq's or the server's words, a batch it
// cut off leaves nothing behind, and after the start the next call works.
// A connection the server ended while the station was idle is made anew by
// the next call, which answers as if nothing had happened; inside a batch
// nothing is run again.
#include <libpq-fe.h>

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
  TempFolder folder;
  OperatorRecord ann = operator_record("ann", "Ann", "Smith");
  Table* ope = server_operators_holding(cluster.connection(), 1000, folder, ann);
  ASSERT_NE(ope, nullptr);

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

// Ends every other session on the cluster's database, as an administrator's
// pg_terminate_backend does; false when there was none to end.
bool terminate_other_sessions(const test::OwnCluster& cluster) {
  PGconn* conn = PQconnectdb(cluster.connection().c_str());
  bool ended = false;
  if (PQstatus(conn) == CONNECTION_OK) {
    PGresult* r = PQexec(conn,
                         "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity "
                         "WHERE datname = current_database() AND pid <> pg_backend_pid()");
    ended = PQresultStatus(r) == PGRES_TUPLES_OK && std::string(PQgetvalue(r, 0, 0)) != "0";
    PQclear(r);
  }
  PQfinish(conn);
  return ended;
}

TEST(StoreServerRestart, TheFirstCallAfterAnIdleDisconnectRunsAgainOnANewConnection) {
  if (!test::on_postgresql()) GTEST_SKIP() << "a server's connection: the PostgreSQL runs only";
  if (!test::OwnCluster::server_installed()) GTEST_SKIP() << "no PostgreSQL server installed (the postgresql package)";
  test::OwnCluster cluster;
  ASSERT_TRUE(cluster.start()) << cluster.why();
  TempFolder folder;
  OperatorRecord ann = operator_record("ann", "Ann", "Smith");
  Table* ope = server_operators_holding(cluster.connection(), 1000, folder, ann);
  ASSERT_NE(ope, nullptr);

  // Each kind of call, as the first after the loss: a read, a keyed read,
  // a write on its own, a batch's start.
  struct Call {
    const char* what;
    std::function<int32_t()> run;
  };
  int added = 0;
  const Call calls[] = {
      {"a count", [&] { return count(ope) == 1 + added ? 0 : -1; }},
      {"a keyed read", [&] {
         OperatorRecord found = operator_record("", "Ann", "Smith");
         return get(ope, kOpeKey, &found);
       }},
      {"an add", [&] {
         OperatorRecord rec = operator_record("u" + std::to_string(added), "Una", "Ure" + std::to_string(added));
         const int32_t code = add(ope, &rec);
         if (code == 0) ++added;
         return code;
       }},
      {"a batch", [&] {
         Batch batch(ope);
         if (!batch.active()) return error_code();
         OperatorRecord rec = operator_record("b" + std::to_string(added), "Bea", "Bell" + std::to_string(added));
         if (int32_t code = add(ope, &rec)) return code;
         const int32_t code = batch.commit();
         if (code == 0) ++added;
         return code;
       }},
  };
  for (bool restart : {false, true}) {
    for (const Call& call : calls) {
      SCOPED_TRACE(std::string(call.what) + (restart ? ", after a restart" : ", after its backend was ended"));
      if (restart) {
        ASSERT_TRUE(cluster.down()) << cluster.why();
        ASSERT_TRUE(cluster.up()) << cluster.why();
      } else {
        ASSERT_TRUE(terminate_other_sessions(cluster));
      }
      EXPECT_EQ(call.run(), 0) << driver_text();
      EXPECT_EQ(count(ope), 1 + added);
    }
  }
  EXPECT_EQ(added, 4) << "each write was stored once";

  // Inside a batch nothing is run again: the transaction went with the
  // connection, and the batch fails as a whole.
  {
    Batch batch(ope);
    ASSERT_TRUE(batch.active());
    OperatorRecord bob = operator_record("bob", "Bob", "Jones");
    ASSERT_EQ(add(ope, &bob), 0);
    ASSERT_TRUE(terminate_other_sessions(cluster));
    OperatorRecord cid = operator_record("cid", "Cid", "Brown");
    EXPECT_EQ(add(ope, &cid), kFileSystemError);
    EXPECT_EQ(batch.commit(), kFileSystemError);
  }
  EXPECT_EQ(count(ope), 1 + added) << "nothing of the cut-off batch was stored";
  close(ope);
  configure(test::test_store_options());
}

}  // namespace
}  // namespace warden::store::testing
