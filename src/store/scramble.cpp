// The scramblers and the exported WD_CRYPT.
#include "store/scramble.h"

#include <algorithm>

#include "common/c_text.h"
#include "common/library_lock.h"
#include "common/text.h"
#include "store/settings.h"
#include "warden/warden.h"

namespace warden {

std::string scramble_with(std::string_view text, uint32_t key) {
  std::string buffer = padded(text, kScrambleWidth);
  const size_t significant = clip(buffer).size();
  for (size_t group = 0; group * 4 < significant && group * 4 + 4 <= kScrambleWidth; ++group)
    for (size_t b = 0; b < 4; ++b)
      buffer[group * 4 + b] =
          static_cast<char>(static_cast<unsigned char>(buffer[group * 4 + b]) ^ ((key >> (8 * b)) & 0xFF));
  return buffer;
}

std::string WD_SCRAMBLE(std::string_view text) { return scramble_with(text, settings().store_key); }

// Copies a result to a caller buffer the way snprintf does; returns its full length.
int32_t copy_result(std::string_view result, char* out, int32_t capacity) {
  if (out && capacity > 0) {
    size_t n = std::min(result.size(), static_cast<size_t>(capacity - 1));
    std::copy_n(result.data(), n, out);
    out[n] = '\0';
  }
  return static_cast<int32_t>(result.size());
}

std::string_view argument_text(const char* text, int32_t length) {
  if (!text) return {};
  return length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
}

}  // namespace warden

extern "C" WD_API int32_t WD_CRYPT(const char* text, int32_t length, char* out, int32_t capacity) {
  auto guard = warden::lock_library();
  return warden::copy_result(
      warden::scramble_with(warden::argument_text(text, length), warden::settings().crypt_key), out,
      capacity);
}
