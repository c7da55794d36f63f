// The two fixed-key scramblers: store_scramble for what the library stores
// (logins, registered names) and WD_CRYPT, exported for the host's own use.
// Both are their own inverse for texts whose scrambled form does not end in
// a group of four blanks.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include "common/library_lock.h"

namespace warden {

inline constexpr size_t kScrambleWidth = 256;

// `text` (cut at 256 bytes, blank padded) with each 4-byte group up to its
// last significant character combined with `key`, least significant byte
// first. Always 256 bytes.
std::string scramble_with(std::string_view text, uint32_t key);

// The first `width` bytes of scramble_with(text, key) for a text of at most
// `width` bytes, without building the 256-byte form: the bytes past the
// text's last significant character are blanks either way.
std::string scramble_prefix(std::string_view text, uint32_t key, size_t width);

// Scrambled with the store key (setting "storekey").
std::string store_scramble(std::string_view text) REQUIRES(library_mutex);

// Scrambled with the export key (setting "cryptkey"): what WD_CRYPT answers.
std::string export_scramble(std::string_view text) REQUIRES(library_mutex);

// What the Names table keeps of an application or area name: upper-cased,
// store-scrambled, its first 43 bytes. A character the width would cut is
// left out before scrambling, so the field never holds half of one.
std::string stored_name(std::string_view name) REQUIRES(library_mutex);

// The form earlier builds stored the same name in, when it differs (they
// upper-cased ASCII letters only and cut at 43 bytes): files registered
// names like "Bäckerei" that way, and they must still be found. Empty when
// the two forms agree.
std::string earlier_stored_name(std::string_view name) REQUIRES(library_mutex);

}  // namespace warden
