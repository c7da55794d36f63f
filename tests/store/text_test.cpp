// Text as the fields keep it: cut by whole UTF-8 characters, and upper case
// beyond ASCII that never changes a text's size.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "common/text.h"

namespace warden {
namespace {

std::string utf8(uint32_t c) {
  if (c < 0x80) return std::string(1, static_cast<char>(c));
  return {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
}

TEST(FieldText, CutsBetweenCharactersNeverInsideOne) {
  struct Case {
    std::string text;
    size_t bytes, characters;
    std::string kept;
  } cases[] = {
      {"özgürün", 8, std::string::npos, "özgür"},
      {"abcdefghijklmnopqrsé", 20, std::string::npos, "abcdefghijklmnopqrs"},
      {"Éléonore-Ångström Öz", 20, std::string::npos, "Éléonore-Ångströ"},
      {"日本語", 8, std::string::npos, "日本"},
      {"a😀", 4, std::string::npos, "a"},
      {"ääääääää", 100, 6, "ääääää"},
      {"abc", 2, std::string::npos, "ab"},
      {"abc", 10, std::string::npos, "abc"},
      {"", 5, 3, ""},
      // A byte that starts no well-formed character is a character of its own.
      {"ab\xC3", 3, std::string::npos, "ab\xC3"},
      {"\xE2\x82x", 2, std::string::npos, "\xE2\x82"},
      {"\x80\x80\x80", 10, 2, "\x80\x80"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(text_prefix(c.text, c.bytes, c.characters), c.kept);
  }
  EXPECT_EQ(character_count("özgürün"), 7u);
  EXPECT_EQ(character_count("日本語😀a"), 5u);
}

TEST(FieldText, AFieldTakesTheWholeCharactersThatFitBlankPadded) {
  char login[8];
  set_text_field(login, "özgürün");
  EXPECT_EQ(field_text(login), "özgür ");
  set_text_field(login, "ab");
  EXPECT_EQ(field_text(login), "ab      ");
  EXPECT_EQ(padded_text("ééééé", 9), "éééé ");
  // The raw copy still takes bytes, for scrambled text.
  set_field(login, "özgürün");
  EXPECT_EQ(field_text(login), std::string_view("özgür\xC3", 8));
}

TEST(FieldText, UpperCaseFoldsLatinGreekAndCyrillicLetters) {
  struct Case {
    const char* small;
    const char* capital;
  } cases[] = {
      {"bäckerei", "BÄCKEREI"}, {"çàéîõøþ", "ÇÀÉÎÕØÞ"}, {"ÿ", "Ÿ"},     {"āčďęğįķ", "ĀČĎĘĞĮĶ"},
      {"ĺľłńňŉ", "ĹĽŁŃŇŉ"},    {"őœřšůűŷ", "ŐŒŘŠŮŰŶ"}, {"źżž", "ŹŻŽ"}, {"ıĸſß", "ıĸſß"},
      {"µ÷×", "µ÷×"},          {"αβγως", "ΑΒΓΩΣ"},    {"άέήίόύώ", "ΆΈΉΊΌΎΏ"},
      {"жёлтый ђ", "ЖЁЛТЫЙ Ђ"}, {"ÄÖÜ ЖΩ", "ÄÖÜ ЖΩ"},  {"日本", "日本"},
  };
  for (const Case& c : cases) EXPECT_EQ(upper(c.small), c.capital) << c.small;
}

TEST(FieldText, UpperCaseKeepsAsciiAsItWasAndEverySizeTheSame) {
  // Stored login codes and names were upper-cased byte by byte: a single
  // byte, ASCII or not, comes out exactly as it did.
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, static_cast<char>(b));
    EXPECT_EQ(upper(one), std::string(1, static_cast<char>(std::toupper(b)))) << b;
  }
  for (uint32_t c = 0x80; c < 0x800; ++c) {
    const uint32_t capital = upper_code_point(c);
    EXPECT_GE(capital, 0x80u) << c;
    EXPECT_LT(capital, 0x800u) << c;
    EXPECT_EQ(upper(utf8(c)), utf8(capital)) << c;
    EXPECT_EQ(upper_code_point(capital), capital) << "a capital stays: " << c;
  }
}

}  // namespace
}  // namespace warden
