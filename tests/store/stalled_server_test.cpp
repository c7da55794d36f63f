// A server that stops answering (a stalling proxy between the store and
// the test server): connecting and every statement give up within their
// bounds with a failure that names the server, and once it answers again
// the next call works. Server runs only.
#include "store_testing.h"
#include "support/stalling_proxy.h"

namespace warden::store::testing {
namespace {

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(StoreStalledServer, ConnectingAndStatementsGiveUpNamingTheServerAndTheNextCallWorks) {
  if (!test::on_postgresql()) GTEST_SKIP() << "server only: a proxy in front of the server";
  test::StallingProxy proxy;
  ASSERT_TRUE(proxy.start(test::test_connection())) << proxy.why();
  const std::string server = "127.0.0.1:" + proxy.connection().substr(proxy.connection().rfind('=') + 1);
  TempFolder folder;
  OperatorRecord ann = operator_record("ann", "Ann", "Smith");
  // The statement bound is the lock timeout (200 ms) plus a margin.
  Table* ope = server_operators_holding(proxy.connection(), 200, folder, ann);
  ASSERT_NE(ope, nullptr);
  const std::string name = folder.table_name("ope");

  // A statement on an open connection.
  int64_t counted = 0;
  int32_t code = 0;
  std::string text;
  EXPECT_TRUE(proxy.returns_while_stalled([&] {
    counted = count(ope);
    code = error_code();
    text = driver_text();
  })) << "a count waited for the stalled server past the watchdog";
  EXPECT_EQ(counted, -1);
  EXPECT_EQ(code, kFileSystemError);
  EXPECT_TRUE(has(text, "the server " + server + " did not answer within") && has(text, "cancelled")) << text;
  EXPECT_EQ(count(ope), 1) << driver_text() << ": the next call connects again";

  // Connecting: the default connect_timeout bounds it.
  close(ope);
  ope = nullptr;
  int32_t opened = 0;
  EXPECT_TRUE(proxy.returns_while_stalled([&] {
    opened = open(ope, kOperatorsTable, name);
    text = driver_text();
  })) << "an open waited for the stalled server past the watchdog";
  EXPECT_EQ(opened, kFileSystemError);
  EXPECT_TRUE(has(text, "127.0.0.1") && has(text, "timeout expired")) << text;
  ASSERT_EQ(open(ope, kOperatorsTable, name), 0) << driver_text();
  EXPECT_EQ(count(ope), 1);
  close(ope);
  configure(test::test_store_options());
}

}  // namespace
}  // namespace warden::store::testing
