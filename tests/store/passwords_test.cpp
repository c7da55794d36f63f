// Password verifiers: what is stored, and how typed passwords are checked.
#include <gtest/gtest.h>
#include <sodium.h>

#include <cstring>
#include <utility>

#include "common/text.h"
#include "store/passwords.h"

namespace warden {
namespace {

// Checks that a password field holds two salted hashes instead of the password, one matched
// exactly and one matched without regard to case. Each test fills a buffer of kPasswordWidth
// bytes, usually through make_password_verifiers, then asks verify_password about typed texts; the
// last flag picks the kind of match. The cases fix how much of a password counts, what blank or
// foreign contents answer, and how fields in the older layout are still read.
TEST(PasswordVerifiers, CheckExactlyOrWithoutRegardToCase) {
  char field[kPasswordWidth];
  // ASSERT rather than EXPECT: field starts uninitialised, so the checks below mean nothing unless
  // this call has filled it.
  ASSERT_TRUE(make_password_verifiers("S3cret", field));
  EXPECT_EQ(std::string_view(field, kPasswordWidth).find("S3cret"), std::string_view::npos)
      << "the password must not be stored readably";
  // The ten characters that libsodium's crypto_pwhash_str puts before an Argon2id hash.
  EXPECT_EQ(std::string_view(field, 10), "$argon2id$");

  struct Case {
    const char* typed;
    bool ignore_case;
    bool accepted;
  } cases[] = {
      {"S3cret", false, true},   {"s3cret", false, false}, {"S3CRET", false, false},
      {"s3cret", true, true},    {"S3CRET", true, true},   {"S3cret", true, true},
      {"S3cre", false, false},   {"S3cret  ", false, true}, {"", false, false},
      {"wrong", true, false},
  };
  // Trailing blanks do not count, so "S3cret  " passes the exact check, while the shorter "S3cre"
  // fails.
  for (const Case& c : cases)
    EXPECT_EQ(verify_password(c.typed, field, c.ignore_case), c.accepted)
        << c.typed << (c.ignore_case ? " ignoring case" : "");
}

TEST(PasswordVerifiers, OnlyTheFirstTwelveCharactersCount) {
  char field[kPasswordWidth];
  ASSERT_TRUE(make_password_verifiers("abcdefghijklXYZ", field));
  // The "l" is the twelfth character, so XYZ was dropped when storing and "mnop" is dropped when
  // checking; eleven characters are too few.
  EXPECT_TRUE(verify_password("abcdefghijkl", field, false));
  EXPECT_TRUE(verify_password("abcdefghijklmnop", field, false));
  EXPECT_FALSE(verify_password("abcdefghijk", field, false));
}

TEST(PasswordVerifiers, TwelveCharactersCountNotTwelveBytes) {
  struct Case {
    const char* stored;
    const char* typed;
    bool ignore_case;
    bool accepted;
  } cases[] = {
      {"ääääääää", "ääääääää", false, true},
      {"ääääääää", "ääääää", false, false},    // its first 12 bytes
      {"ääääääää", "ääääääzz", false, false},
      {"ääääääää", "ÄÄÄÄÄÄÄÄ", true, true},
      {"ääääääää", "ÄÄÄÄÄÄzz", true, false},
      {"ñññññññññññññ", "ññññññññññññ", false, true},  // 13 characters: the last does not count
      {"ñññññññññññññ", "ñññññññññññ", false, false},
      {"日本語のパスワードです長い", "日本語のパスワードです長", false, true},  // three bytes each
      {"日本語のパスワードです長い", "日本語のパスワードです", false, false},
      {"Жёлтый", "жЁЛТЫЙ", true, true},
      {"Жёлтый", "жёлтый", false, false},
      {"Straße", "STRAßE", true, true},
  };
  // Eight "ä" take 16 bytes, so a cut at 12 bytes would keep six of them and wrongly accept
  // "ääääää" or "ääääääzz".
  for (const Case& c : cases) {
    char field[kPasswordWidth];
    ASSERT_TRUE(make_password_verifiers(c.stored, field));
    EXPECT_EQ(verify_password(c.typed, field, c.ignore_case), c.accepted)
        << c.stored << " typed as " << c.typed << (c.ignore_case ? " ignoring case" : "");
  }
}

TEST(PasswordVerifiers, TwoVerifiersOfOnePasswordDiffer) {
  char first[kPasswordWidth], second[kPasswordWidth];
  ASSERT_TRUE(make_password_verifiers("same", first));
  ASSERT_TRUE(make_password_verifiers("same", second));
  // Equal passwords give unequal fields, so a password can be checked only through
  // verify_password, never by comparing stored bytes.
  EXPECT_NE(std::string_view(first, kPasswordWidth), std::string_view(second, kPasswordWidth))
      << "verifiers are salted";
}

TEST(PasswordVerifiers, ABlankOrDamagedFieldMatchesNothing) {
  char field[kPasswordWidth];
  set_field(field, "");
  EXPECT_FALSE(verify_password("", field, false));
  EXPECT_FALSE(verify_password("", field, true));
  set_field(field, "S3cret");  // a field holding the password itself
  // Contents that are no hash are refused, not compared as plain text.
  EXPECT_FALSE(verify_password("S3cret", field, false));
}

// A field an earlier build wrote: the first 12 bytes hashed, ASCII letters
// alone upper-cased for the second verifier, no mark. Its user still logs
// in as before, until a new password replaces it.
TEST(PasswordVerifiers, AnEarlierBuildsVerifiersStillServeTheirUser) {
  const std::string typed = "ääääääää";  // 16 bytes; earlier builds kept "ääääää"
  char field[kPasswordWidth];
  std::memset(field, ' ', sizeof field);
  // Both halves hash the same text because upper-casing ASCII letters alone leaves "ä" as it is.
  for (const auto& [half, text] : {std::pair{0, std::string("ääääää")}, std::pair{1, std::string("ääääää")}}) {
    char verifier[crypto_pwhash_STRBYTES];
    ASSERT_EQ(crypto_pwhash_str(verifier, text.data(), text.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                crypto_pwhash_MEMLIMIT_INTERACTIVE),
              0);
    // Only the hash's text is copied, without its NUL, so the rest of each half keeps the blanks
    // set above.
    std::memcpy(field + half * (kPasswordWidth / 2), verifier, std::strlen(verifier));
  }
  EXPECT_TRUE(verify_password(typed, field, false));
  EXPECT_TRUE(verify_password(typed, field, true));
  EXPECT_FALSE(verify_password("ääääa", field, false));

  // Made anew, the same password counts by characters.
  ASSERT_TRUE(make_password_verifiers(typed, field));
  EXPECT_TRUE(verify_password(typed, field, false));
  EXPECT_TRUE(verify_password("ÄÄÄÄÄÄÄÄ", field, true));
  EXPECT_FALSE(verify_password("ääääää", field, false));
  // The older field would accept this, since its first 12 bytes are the same six "ä"; the new one
  // sees the seventh character differ.
  EXPECT_FALSE(verify_password("ääääääzz", field, false));
}

}  // namespace
}  // namespace warden
