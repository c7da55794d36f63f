// Passing text across the C interface: a (text, length) argument with a
// negative length meaning NUL-terminated, and results copied snprintf-style
// into a caller buffer, answering the full length so callers can size it.
#pragma once

#include <cstdint>
#include <string_view>

namespace warden {

// The text of an argument: `length` bytes, or up to the NUL when `length`
// is negative; empty for a null pointer. The caller's bytes are not copied.
std::string_view argument_text(const char* text, int32_t length);

// Copies at most capacity-1 bytes of `result` and a NUL to `out` (nothing
// when `out` is null or capacity is not positive); returns the full length.
int32_t copy_result(std::string_view result, char* out, int32_t capacity);

}  // namespace warden
