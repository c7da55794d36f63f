// The scramblers: their group structure, self-inversion, and the keys taken
// from the settings.
#include <gtest/gtest.h>

#include "support/drivers.h"
#include "common/text.h"
#include "store/scramble.h"
#include "store/settings.h"
#include "support/fixture.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

constexpr uint32_t kKey = 0x04030201;

// How many leading bytes differ from the blank-padded text.
size_t changed_bytes(std::string_view text, const std::string& scrambled) {
  std::string plain = padded(text, kScrambleWidth);
  size_t last = 0;
  for (size_t i = 0; i < kScrambleWidth; ++i)
    if (plain[i] != scrambled[i]) last = i + 1;
  return last;
}

TEST(Scramble, ChangesWholeGroupsUpToTheLastSignificantCharacter) {
  struct Case {
    std::string text;
    size_t changed;
  } cases[] = {
      {"", 0}, {"    ", 0}, {"a", 4}, {"abcd", 4}, {"abcd    ", 4}, {"abcde", 8},
      {"abcdefgh", 8}, {"ab d", 4}, {std::string(300, 'x'), 256},
  };
  for (const Case& c : cases) {
    std::string out = scramble_with(c.text, kKey);
    ASSERT_EQ(out.size(), kScrambleWidth);
    EXPECT_EQ(changed_bytes(c.text, out), c.changed) << '"' << c.text << '"';
  }
  // Each byte of a group takes its own byte of the key, least significant first.
  std::string out = scramble_with("AAAA", kKey);
  EXPECT_EQ(out.substr(0, 4), std::string({'A' ^ 1, 'A' ^ 2, 'A' ^ 3, 'A' ^ 4}));
}

TEST(Scramble, IsItsOwnInverseUnlessTheLastGroupScramblesToBlanks) {
  for (std::string text : {"ann", "SUPERVISOR", "pay roll", "x", "12345678901"}) {
    EXPECT_EQ(scramble_with(scramble_with(text, kKey), kKey), padded(text, kScrambleWidth)) << text;
  }
  // A text whose last group scrambles to four blanks does not come back.
  const uint32_t key = 0x20202020 ^ 0x64636261;  // turns "abcd" into blanks
  std::string text = "wxyzabcd";
  std::string scrambled = scramble_with(text, key);
  EXPECT_EQ(scrambled.substr(4, 4), "    ");
  EXPECT_NE(scramble_with(scrambled, key), padded(text, kScrambleWidth));
}

TEST(Scramble, CutsTextsLongerThanTheBuffer) {
  std::string long_text(300, 'q');
  EXPECT_EQ(scramble_with(long_text, kKey), scramble_with(long_text.substr(0, 256), kKey));
}

class ScrambleKeys : public test::WardenTest {};

TEST_F(ScrambleKeys, ComeFromTheSettingsWithBuiltInDefaults) {
  const std::string builtin_store = store_scramble("ann");
  const std::string builtin_crypt = warden::crypt("ann");
  EXPECT_NE(builtin_store, builtin_crypt) << "the two scramblers must use different keys";
  EXPECT_EQ(warden::crypt(builtin_crypt), padded("ann", kScrambleWidth));

  test::write_file(work + "/Warden.Ini",
                   "[warden]\n Path = " + data + "\n  STOREKEY = 0x04030201\ncryptkey=67305985\n");
  reload_settings();
  EXPECT_EQ(store_scramble("ann"), scramble_with("ann", kKey));
  EXPECT_EQ(warden::crypt("ann"), scramble_with("ann", 67305985u));

  // Decimal or 0x hex only: a leading zero is no octal prefix.
  const struct {
    const char* value;
    uint32_t key;
  } readable[] = {{"010", 10u}, {"08", 8u}, {"0X1f", 31u}, {"4294967295", 0xFFFFFFFFu}};
  for (const auto& c : readable) {
    test::write_file(work + "/Warden.Ini", std::string("[Warden]\nstorekey=") + c.value + "\n");
    reload_settings();
    EXPECT_EQ(store_scramble("ann"), scramble_with("ann", c.key)) << c.value;
    EXPECT_TRUE(settings().problems.empty()) << c.value;
  }

  // A key that is not such a number keeps the built-in value instead of
  // scrambling wrongly, and says so.
  for (const char* unreadable : {"banana", "0x", "-1", "4294967296", "12 34", "0o17"}) {
    test::write_file(work + "/Warden.Ini", std::string("[Warden]\nstorekey=") + unreadable + "\n");
    reload_settings();
    EXPECT_EQ(store_scramble("ann"), builtin_store) << unreadable;
    ASSERT_EQ(settings().problems.size(), 1u) << unreadable;
    EXPECT_NE(settings().problems[0].find(std::string("storekey \"") + unreadable + "\" is not a number"),
              std::string::npos)
        << settings().problems[0];
  }
}

TEST_F(ScrambleKeys, AnUnreadableKeyIsShownAtTheLogin) {
  create_security_file();
  test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\ncryptkey=0x12G4\n" + test::driver_ini_lines());
  reload_settings();
  EXPECT_EQ(warden::login("PAYROLL", warden::login_options::run_without_users), 3);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Security");
  EXPECT_NE(ui.boxes()[0].text.find("cryptkey \"0x12G4\""), std::string::npos) << ui.boxes()[0].text;
  // Once, not at every login.
  EXPECT_EQ(warden::login("PAYROLL", warden::login_options::run_without_users), 3);
  EXPECT_EQ(ui.boxes().size(), 1u);
}

TEST(CryptInterface, CopiesLikeSnprintfAndAnswersTheFullLength) {
  char small[10];
  EXPECT_EQ(WD_CRYPT("ann", -1, small, sizeof small), 256);
  EXPECT_EQ(std::string(small).size(), 9u);
  EXPECT_EQ(WD_CRYPT("ann", 3, nullptr, 0), 256);
  char big[257];
  WD_CRYPT("annXXX", 3, big, sizeof big);  // the length counts, not the NUL
  char expect[257];
  WD_CRYPT("ann", -1, expect, sizeof expect);
  EXPECT_EQ(std::string(big), std::string(expect));
}

}  // namespace
}  // namespace warden
