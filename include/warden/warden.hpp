// Warden for C++ hosts: a thin header-only layer over warden.h that takes
// std::string_view and gives std::string. Nothing here holds state.
#pragma once

#include <string>
#include <string_view>

#include "warden/warden.h"

namespace warden {

namespace detail {
// Calls a text-returning function twice at most: once into a stack buffer,
// again with a buffer of the exact size when the result did not fit.
template <typename Call>
std::string text_result(Call call) {
  char small[300];
  int32_t length = call(small, static_cast<int32_t>(sizeof small));
  if (length < 0) return {};
  if (length < static_cast<int32_t>(sizeof small)) return std::string(small, static_cast<size_t>(length));
  std::string big(static_cast<size_t>(length) + 1, '\0');
  call(big.data(), length + 1);
  big.resize(static_cast<size_t>(length));
  return big;
}
}  // namespace detail

inline int32_t version() { return WD_WARDENVERSION(); }
inline bool logout(int32_t application) { return WD_LOGOUT(application) == 0; }
inline int32_t current_level(int32_t application) { return WD_CURRENTLEVEL(application); }

inline std::string current_login(int32_t application) {
  return detail::text_result([&](char* out, int32_t n) { return WD_CURRENTLOGIN(application, out, n); });
}

inline std::string current_name(int32_t application) {
  return detail::text_result([&](char* out, int32_t n) { return WD_CURRENTNAME(application, out, n); });
}

inline std::string crypt(std::string_view text) {
  return detail::text_result([&](char* out, int32_t n) {
    return WD_CRYPT(text.data(), static_cast<int32_t>(text.size()), out, n);
  });
}

}  // namespace warden
