// The check of the store key that a data file carries, so a station whose
// "storekey" differs from the installation's is noticed before it writes
// logins and names that no other station can read.
//
// The check is a table of its own ("keycheck", one record) beside the four
// security tables, whose readers never look at it. It holds a hash of the
// key, not the key. Part of the store because WdInit makes it too.
#pragma once

#include <cstdint>
#include <string>

#include "store/record_store.h"

namespace warden {

inline constexpr int kKeyCheckWidth = 32;

struct KeyCheckRecord {
  char hash[kKeyCheckWidth];  // BLAKE2b of the store key, hex
};
extern const store::TableDef kKeyCheckTable;

enum class KeyCheck : uint8_t {
  Agrees,     // the file's check is this station's key (or was just made from it)
  Disagrees,  // the file was made with another store key
  Failed,     // the check could not be read or made; see the store's error
  NoFile,     // there is no data file (or no Names table in it) to check
};

// Compares this station's store key with the check of the data file named
// by set_file_names(). With `may_make`, a file without a check (one from
// before checks existed, or one WdInit just created) gets one made from this
// key, and the answer is remembered for the load once it agrees or
// disagrees; without, a missing check agrees and nothing is written.
KeyCheck check_store_key(bool may_make = true);

// The message that refuses a station whose key disagrees with the file's,
// or a check that could not be made; empty when the station may write.
std::string store_key_refusal(bool may_make = true);

// Forgets the remembered answer (with the rest of the state at load).
void forget_store_key_check();

}  // namespace warden
