// Text across the C interface; see c_text.h.
#include "common/c_text.h"

#include <algorithm>

namespace warden {

int32_t copy_result(std::string_view result, char* out, int32_t capacity) {
  if (out && capacity > 0) {
    // The cut counts bytes and may split a UTF-8 character: "Smith" with capacity 4 leaves "Smi"
    // and a NUL, yet 5 is returned.
    size_t n = std::min(result.size(), static_cast<size_t>(capacity - 1));
    std::copy_n(result.data(), n, out);
    out[n] = '\0';
  }
  return static_cast<int32_t>(result.size());
}

std::string_view argument_text(const char* text, int32_t length) {
  if (!text) return {};
  // Length 0 gives an empty view without looking for a NUL.
  return length < 0 ? std::string_view(text) : std::string_view(text, static_cast<size_t>(length));
}

}  // namespace warden
