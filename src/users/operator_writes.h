// Writing one user's Operators record for the user form: adding him,
// rewriting him under the store's change detection, deleting him, each with
// the standard warning that tells the person what went wrong.
#pragma once

#include <cstdint>

#include <string_view>

#include "store/record_store.h"

namespace warden {

// Adds the Operators record buffer as a new user. 0 on success. A duplicate
// name or login shows warning 24 naming "ope:Key" or "ope:LoginKey", any
// other failure warning 14; the code is returned.
int32_t add_operator();

// After a successful add_operator(): gives the new user his number (the
// record number the store gave him, never handed out again) and his first
// password, his login code, stored as verifiers; rewrites the record.
// Failures of this rewrite are not reported.
void finish_new_operator(std::string_view plain_login);

// Rewrites the current Operators record with the buffer, with the change
// detection the last re-read armed. 0 on success; on failure warning 15
// ("Record Changed by Another Station" when another station changed or
// deleted it, else "wd_operators") has been shown and 1 is returned.
int32_t save_operator();

// Reads the user whose OPE:KEY values are in the buffer, at that position,
// and deletes him (his Access records stay). 0 on success; on failure
// warning 17 with "wd_operators" has been shown and 1 is returned.
int32_t delete_operator();

// The text 1 that warning 15 carries for a record another station changed:
// the compatibility build's wording names deletion too, because its store
// answers both with the same error.
const char* changed_elsewhere_text();

}  // namespace warden
