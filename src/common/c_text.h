// Passing text across the C interface: a (text, length) argument with a
// negative length meaning NUL-terminated, and results copied snprintf-style
// into a caller buffer, answering the full length so callers can size it.
#pragma once

#include <cstdint>
#include <string_view>

namespace warden {

std::string_view argument_text(const char* text, int32_t length);
int32_t copy_result(std::string_view result, char* out, int32_t capacity);

}  // namespace warden
