// The two scramblers.
#include "store/scramble.h"

#include <algorithm>

#include "common/text.h"
#include "store/settings.h"
#include "store/tables.h"

namespace warden {

// Combines text with a fixed key by XOR, in groups of four bytes, and derives the field form of
// names from that. scramble_with does the work for store_scramble and export_scramble, which
// differ in the key they take from settings(); stored_name and earlier_stored_name cut its result
// to the field. Groups are changed whole: five significant characters alter bytes 0 to 7, blanks
// included.
std::string scramble_with(std::string_view text, uint32_t key) {
  std::string buffer = padded(text, kScrambleWidth);
  const size_t significant = clip(buffer).size();
  for (size_t group = 0; group * 4 < significant && group * 4 + 4 <= kScrambleWidth; ++group)
    for (size_t b = 0; b < 4; ++b)
      buffer[group * 4 + b] =
          static_cast<char>(static_cast<unsigned char>(buffer[group * 4 + b]) ^ ((key >> (8 * b)) & 0xFF));
  return buffer;
}

std::string scramble_prefix(std::string_view text, uint32_t key, size_t width) {
  std::string buffer = padded(text.substr(0, std::min(text.size(), width)), width);
  const size_t significant = clip(buffer).size();
  // The inner loop also stops at the width: for 43, group 10 changes bytes 40 to 42.
  for (size_t group = 0; group * 4 < significant && group * 4 + 4 <= kScrambleWidth; ++group)
    for (size_t b = 0; b < 4 && group * 4 + b < width; ++b)
      buffer[group * 4 + b] =
          static_cast<char>(static_cast<unsigned char>(buffer[group * 4 + b]) ^ ((key >> (8 * b)) & 0xFF));
  return buffer;
}

std::string store_scramble(std::string_view text) { return scramble_with(text, settings().store_key); }

std::string export_scramble(std::string_view text) { return scramble_with(text, settings().crypt_key); }

std::string stored_name(std::string_view name) {
  std::string capitals = upper(name);
  // Only when a character straddles the end: a name that fits, or is cut
  // between characters, keeps the form it always had (trailing blanks
  // within the width are scrambled as before).
  const size_t whole = text_prefix(capitals, kNameWidth).size();
  if (whole < std::min<size_t>(capitals.size(), kNameWidth)) capitals.resize(whole);
  // Cut after scrambling, because characters past the width still count as significant and cause
  // blanks before them to be scrambled too.
  return store_scramble(capitals).substr(0, kNameWidth);
}

std::string earlier_stored_name(std::string_view name) {
  std::string capitals(name);
  for (char& c : capitals)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  // No character edge is sought here, so one that straddles the width stays halved, as in those
  // files.
  std::string earlier = store_scramble(capitals).substr(0, kNameWidth);
  return earlier == stored_name(name) ? std::string() : earlier;
}

}  // namespace warden
