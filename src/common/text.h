// Fixed-width text helpers: the system's text fields are blank padded and
// unterminated, and comparisons ignore trailing blanks.
//
// Text is UTF-8. What the person typed is cut by whole characters
// (text_prefix, set_text_field, padded_text); set_field and padded copy raw
// bytes, for what is scrambled or already cut to width.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace warden {

// The bytes of the character starting at `text[at]`: 1 for ASCII and for a
// byte that does not start a well-formed UTF-8 sequence, which then counts
// as a character of its own.
inline size_t character_size(std::string_view text, size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  const size_t size = lead < 0xC2 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF5 ? 4 : 1;
  if (size == 1 || at + size > text.size()) return 1;
  for (size_t i = 1; i < size; ++i)
    if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80) return 1;
  return size;
}

// The number of characters in `text`.
inline size_t character_count(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += character_size(text, at)) ++count;
  return count;
}

// The longest start of `text` of whole characters within `bytes` bytes and,
// when `characters` is given, at most that many characters.
inline std::string_view text_prefix(std::string_view text, size_t bytes,
                                    size_t characters = std::string_view::npos) {
  size_t at = 0;
  for (size_t count = 0; at < text.size() && count < characters; ++count) {
    const size_t next = at + character_size(text, at);
    if (next > bytes) break;
    at = next;
  }
  return text.substr(0, at);
}

// `text` without its trailing blanks.
inline std::string_view clip(std::string_view text) {
  size_t end = text.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view{} : text.substr(0, end + 1);
}

// A fixed-width field viewed as text.
template <size_t N>
std::string_view field_text(const char (&field)[N]) {
  return std::string_view(field, N);
}

// Copies the bytes of `text` into a fixed-width field, cut or blank padded.
template <size_t N>
void set_field(char (&field)[N], std::string_view text) {
  size_t n = std::min(N, text.size());
  // An empty view may carry no pointer at all, which memcpy must not get.
  if (n > 0) std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', N - n);
}

// The bytes of `text` cut or blank padded to `width`.
inline std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, std::min(width, text.size())));
  out.resize(width, ' ');
  return out;
}

// Copies the whole characters of `text` that fit into a fixed-width field,
// blank padded: a character that would be cut is left out.
template <size_t N>
void set_text_field(char (&field)[N], std::string_view text) {
  set_field(field, text_prefix(text, N));
}

// The whole characters of `text` that fit `width` bytes, blank padded.
inline std::string padded_text(std::string_view text, size_t width) {
  return padded(text_prefix(text, width), width);
}

// The capital of a letter of Latin-1, Latin Extended-A, basic Greek or
// basic Cyrillic; any other code point unchanged. Each capital takes as
// many bytes in UTF-8 as its small letter, so upper() keeps field widths.
inline uint32_t upper_code_point(uint32_t c) {
  if (c >= 'a' && c <= 'z') return c - 0x20;
  if (c < 0xE0) return c;
  if (c <= 0xFE) return c == 0xF7 ? c : c - 0x20;  // not the division sign
  if (c == 0xFF) return 0x178;
  if (c >= 0x100 && c <= 0x17F) {
    // Pairs, capital first: even capitals but for 0x139-0x148 and 0x179-0x17E.
    // Dotless i, kra, the n preceded by apostrophe and long s have no capital
    // of their own size and stay.
    if (c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F) return c;
    const bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool small = odd_capitals ? c % 2 == 0 : c % 2 == 1;
    return small ? c - 1 : c;
  }
  if (c >= 0x3B1 && c <= 0x3C9) return c == 0x3C2 ? 0x3A3 : c - 0x20;  // final sigma too
  if (c == 0x3AC) return 0x386;
  if (c >= 0x3AD && c <= 0x3AF) return c - 0x25;
  if (c == 0x3CC) return 0x38C;
  if (c == 0x3CD || c == 0x3CE) return c - 0x3F;
  if (c >= 0x430 && c <= 0x44F) return c - 0x20;
  if (c >= 0x450 && c <= 0x45F) return c - 0x50;
  return c;
}

// Upper case of the letters upper_code_point() knows; every other byte
// unchanged, so ASCII text comes out as it always did and the result has
// the size of `text`.
inline std::string upper(std::string_view text) {
  std::string out(text);
  for (size_t at = 0; at < out.size();) {
    const size_t size = character_size(out, at);
    const auto lead = static_cast<unsigned char>(out[at]);
    if (size == 1) {
      out[at] = static_cast<char>(std::toupper(lead));
    } else if (size == 2) {
      const uint32_t c = (uint32_t{lead} & 0x1F) << 6 | (static_cast<unsigned char>(out[at + 1]) & 0x3F);
      const uint32_t capital = upper_code_point(c);
      out[at] = static_cast<char>(0xC0 | capital >> 6);
      out[at + 1] = static_cast<char>(0x80 | (capital & 0x3F));
    }
    at += size;
  }
  return out;
}

// Equal when the same once trailing blanks are removed.
inline bool same_text(std::string_view a, std::string_view b) { return clip(a) == clip(b); }

}  // namespace warden
