// Fixed-width text helpers: the system's text fields are blank padded and
// unterminated, and comparisons ignore trailing blanks.
//
// Text is UTF-8. What the person typed is cut by whole characters
// (text_prefix, set_text_field, padded_text); set_field and padded copy raw
// bytes, for what is scrambled or already cut to width. What a person gives
// as a name must be text (text_fault); what was stored by anyone is shown
// through printable_text.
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

// ---- what may be stored as a name, and how stored bytes are shown

// The code point of the well-formed UTF-8 character at `text[at]` (RFC 3629:
// no overlong form, no surrogate, nothing past U+10FFFF), its bytes in
// `size`; -1 with `size` 1 when the byte starts no such character.
inline int32_t decode_character(std::string_view text, size_t at, size_t& size) {
  size = 1;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) return lead;
  const size_t n = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                   : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
  if (n == 0 || at + n > text.size()) return -1;
  uint32_t c = lead & (0x7F >> n);
  for (size_t i = 1; i < n; ++i) {
    const auto follow = static_cast<unsigned char>(text[at + i]);
    if ((follow & 0xC0) != 0x80) return -1;
    c = c << 6 | (follow & 0x3F);
  }
  if ((n == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)))
    return -1;
  size = n;
  return static_cast<int32_t>(c);
}

// The C0 and C1 control characters and DEL: a tab, a line end, an escape
// that a terminal obeys, and their kind.
inline bool is_control_character(int32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

// A control character or byte as warden-admin shows it: \t, \n, \r by name,
// other controls and stray bytes as \xHH of their bytes.
inline std::string escaped_bytes(std::string_view bytes) {
  if (bytes == "\t") return "\\t";
  if (bytes == "\n") return "\\n";
  if (bytes == "\r") return "\\r";
  std::string out;
  static const char kHex[] = "0123456789abcdef";
  for (char b : bytes) {
    const auto byte = static_cast<unsigned char>(b);
    out += "\\x";
    out += kHex[byte >> 4];
    out += kHex[byte & 0xF];
  }
  return out;
}

// The one rule for a login, first name or surname typed in a window or
// given to warden-admin: UTF-8 text without control characters. Such a
// character splits the rows and columns of every listing, and an escape
// reaches the terminal; bytes that are not UTF-8 make no text at all.
// Empty when `text` keeps the rule, else what breaks it, for a message:
// "a control character (\t) at byte 4" or "a byte that is not UTF-8 text
// (\xe9) at byte 2" (bytes counted from 1).
inline std::string text_fault(std::string_view text) {
  for (size_t at = 0, size = 1; at < text.size(); at += size) {
    const int32_t c = decode_character(text, at, size);
    if (c >= 0 && !is_control_character(c)) continue;
    return std::string(c < 0 ? "a byte that is not UTF-8 text (" : "a control character (") +
           escaped_bytes(text.substr(at, size)) + ") at byte " + std::to_string(at + 1);
  }
  return {};
}

// Stored bytes made safe to print on a terminal or in a CSV field, whoever
// wrote them: control characters escaped as escaped_bytes() shows them, a
// byte that is not UTF-8 text replaced by U+FFFD. Other text is unchanged
// (a backslash too, so a plain name prints as it always did).
inline std::string printable_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t at = 0, size = 1; at < text.size(); at += size) {
    const int32_t c = decode_character(text, at, size);
    if (c < 0)
      out += "\xEF\xBF\xBD";
    else if (is_control_character(c))
      out += escaped_bytes(text.substr(at, size));
    else
      out.append(text.substr(at, size));
  }
  return out;
}

// Equal when the same once trailing blanks are removed.
inline bool same_text(std::string_view a, std::string_view b) { return clip(a) == clip(b); }

}  // namespace warden
