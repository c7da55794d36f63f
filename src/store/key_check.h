// The check of the store key that a data file carries, so a station whose
// "storekey" differs from the installation's is noticed before it writes
// logins and names that no other station can read.
//
// The check is a table of its own ("keycheck") beside the four security
// tables, whose readers never look at it. It holds one record: a hash of
// the key, not the key. The record is found by what it holds, whatever its
// number. Part of the store because WdInit makes it too.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/library_lock.h"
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
  Several,    // the file holds more than one check: no key can be trusted
  Removed,    // the file's check was deleted while the file holds logins or names
  Failed,     // the check could not be read or made; see the store's error
  NoFile,     // there is no data file (or no Names table in it) to check
};

// What a caller of check_store_key may do about a file without its check.
enum class KeyCheckUse : uint8_t {
  Look,      // change nothing (warden-admin check, WdInit on a complete file)
  Station,   // make a missing check, as a station's first use of an older file does
  Complete,  // also make again a check that was deleted, or keep only this key's
             // of several: WdInit run by the administrator with the installation's key
};

// Compares this station's store key with the check of the data file named
// by set_file_names().
//
// A file without a check is judged by what it holds: one with no logins
// and no names (a new file) agrees with any key; one that holds them (a
// file from before checks existed) agrees only when every stored login and
// name reads as text under this key, and the check is then made from it
// (except when `use` is Look). A file whose keycheck table handed out a
// number but holds no check had it deleted: such a file with logins or
// names is Removed for every key, for no station can tell its key from the
// stored text alone with certainty; only `use` Complete makes the check
// again (when the stored text reads under this key). Two or more checks are
// Several; Complete keeps only this key's when the stored text reads under
// it. The answer is remembered for the load once it agrees or disagrees
// under `use` Station.
KeyCheck check_store_key(KeyCheckUse use = KeyCheckUse::Station) REQUIRES(library_mutex);

// The message that refuses a station whose key disagrees with the file's,
// a file whose check is missing or doubled, or a check that could not be
// made; empty when the station may write.
std::string store_key_refusal(KeyCheckUse use = KeyCheckUse::Station) REQUIRES(library_mutex);

// The checks `table` (an open keycheck table) holds, in physical order:
// the records whose text is a check; records holding anything else are not
// checks and are left out. 0 or the store's error.
int32_t read_store_key_checks(store::Table* table, std::vector<std::string>& checks);

// Forgets the remembered answer (with the rest of the state at load).
void forget_store_key_check() REQUIRES(library_mutex);

}  // namespace warden
