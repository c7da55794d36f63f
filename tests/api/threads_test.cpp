// Exported calls from several threads at once, with nothing between the
// threads but the library lock: each thread is answered as one thread alone
// is, and what the calls write (new areas, audit entries) is there once.
// Under the thread sanitizer (scripts/test.sh) a piece of the library's
// shared state read or written outside the lock is reported here, since
// these threads do not otherwise wait for one another.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/text.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/people.h"
#include "warden/warden.h"

namespace warden::test {
namespace {

constexpr int32_t kPayroll = 1;
constexpr int kThreads = 4;
constexpr int kRounds = 25;

// What one round of a host's questions is answered.
struct Answers {
  int32_t level = -1, allowed = -1, own_area = -1, workgroup = -1, number = -1, crypt = -1;
  std::string login, name, scrambled;
  bool operator==(const Answers&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answers& a) {
  return out << "{level " << a.level << ", ORDERS " << a.allowed << ", own area " << a.own_area << ", workgroup "
             << a.workgroup << ", number " << a.number << ", login \"" << a.login << "\", name \"" << a.name
             << "\", crypt " << a.crypt << "}";
}

// One round: questions that read, and a check of `area` (new the first
// time, so it is registered, and audited while auditing is on).
Answers ask(const std::string& area) {
  Answers a;
  char text[300];
  a.level = WD_CURRENTLEVEL(kPayroll);
  a.allowed = WD_ALLOWED(kPayroll, "ORDERS", -1, 0);
  a.own_area = WD_ALLOWED(kPayroll, area.c_str(), -1, 0);
  a.workgroup = WD_CURRENTWORKGROUP(kPayroll);
  a.number = WD_APPLICATIONNUMBER("PAYROLL", -1);
  WD_CURRENTLOGIN(kPayroll, text, sizeof text);
  a.login = std::string(clip(text));
  WD_CURRENTNAME(kPayroll, text, sizeof text);
  a.name = std::string(clip(text));
  a.crypt = WD_CRYPT("secret", -1, text, sizeof text);
  a.scrambled.assign(text, static_cast<size_t>(std::max(a.crypt, 0)));
  return a;
}

class Threads : public WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
    const int16_t ann = add_user(data, "ann", "Ann", "Archer", "Ann-pw");
    set_access(data, kPayroll, ann, kLevelHash, kOperator);
    user.in("User Login").type("Login", "ann").type("Password", "Ann-pw").press("OK");
    ASSERT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll);
    WD_SECURITY(kPayroll, 3);  // audit checks and uses, so checks write too
    WD_SECURITY(kPayroll, 7);
  }
};

TEST_F(Threads, CallsFromSeveralThreadsAtOnceAreAnsweredAsOneThreadAlone) {
  const Answers alone = ask("MAIN");
  ASSERT_EQ(alone.level, kOperator);
  ASSERT_EQ(alone.login, "ann");
  ASSERT_EQ(alone.number, kPayroll);

  std::atomic<int> ready{0};
  std::vector<std::vector<Answers>> seen(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // All start together, so their calls meet at the lock.
      ++ready;
      while (ready < kThreads) std::this_thread::yield();
      for (int round = 0; round < kRounds; ++round) seen[t].push_back(ask("AREA" + std::to_string(t)));
    });
  }
  for (std::thread& t : threads) t.join();

  for (int t = 0; t < kThreads; ++t) {
    SCOPED_TRACE("thread " + std::to_string(t));
    ASSERT_EQ(seen[t].size(), static_cast<size_t>(kRounds));
    for (const Answers& a : seen[t]) EXPECT_EQ(a, alone);
  }
  std::multiset<std::string> areas;
  for (const NameRecord& r : all_names(data))
    if (r.appnumber == kPayroll) areas.insert(std::string(clip(store_scramble(field_text(r.name)))));
  for (int t = 0; t < kThreads; ++t)
    EXPECT_EQ(areas.count("AREA" + std::to_string(t)), 1u) << "each thread's area is registered once";
}

}  // namespace
}  // namespace warden::test
