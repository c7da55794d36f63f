// The two fixed-key scramblers: WD_SCRAMBLE for what the library stores
// (logins, registered names) and WD_CRYPT, exported for the host's own use.
// Both are their own inverse for texts whose scrambled form does not end in
// a group of four blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace warden {

inline constexpr size_t kScrambleWidth = 256;

// `text` (cut at 256 bytes, blank padded) with each 4-byte group up to its
// last significant character combined with `key`, least significant byte
// first. Always 256 bytes.
std::string scramble_with(std::string_view text, uint32_t key);

// Scrambled with the store key (setting "storekey").
std::string WD_SCRAMBLE(std::string_view text);

}  // namespace warden
