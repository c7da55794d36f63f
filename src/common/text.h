// Fixed-width text helpers: the system's text fields are blank padded and
// unterminated, and comparisons ignore trailing blanks.
#pragma once

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>

namespace warden {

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

// Copies `text` into a fixed-width field, cut or blank padded.
template <size_t N>
void set_field(char (&field)[N], std::string_view text) {
  size_t n = std::min(N, text.size());
  std::memcpy(field, text.data(), n);
  std::memset(field + n, ' ', N - n);
}

// `text` cut or blank padded to `width`.
inline std::string padded(std::string_view text, size_t width) {
  std::string out(text.substr(0, std::min(width, text.size())));
  out.resize(width, ' ');
  return out;
}

// Upper case of the ASCII letters; other bytes unchanged.
inline std::string upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Equal when the same once trailing blanks are removed.
inline bool same_text(std::string_view a, std::string_view b) { return clip(a) == clip(b); }

}  // namespace warden
