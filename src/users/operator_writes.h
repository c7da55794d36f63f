// Writing one user's Operators record for the user form and warden-admin:
// adding him with everything he starts with in one transaction, rewriting
// him under the store's change detection, deleting him, with the standard
// warnings that tell the person what went wrong.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/record_store.h"
#include "store/security_tables.h"

namespace warden {

// The highest user number handed out: OPE:NUMBER is 16 bits, and numbers
// of 0 and below are not users' (0 stands for the session's user).
inline constexpr int32_t kLargestUserNumber = INT16_MAX;

// What a new user starts with in one application beside his record.
struct NewUserAccess {
  int32_t application = 0;       // 0: no application, only the record is written
  std::optional<int32_t> level;  // his level; none writes no level record
  int32_t initial_access = kSupervisor;  // his initial access, when copy_from is 0
  int32_t copy_from = 0;         // a user whose access records he gets instead
  int32_t workgroup = 0;
};

// Why insert_operator() added nobody.
struct InsertFailure {
  enum class Kind {
    None,
    Store,         // a read or write failed, or the transaction could not start
    Duplicate,     // another user has the name or the login
    NoNumberLeft,  // every user number is taken
    Hashing,       // the first password could not be hashed (out of memory)
  };
  Kind kind = Kind::None;
  int duplicate_key = -1;  // Duplicate: kOpeKey or kOpeLoginKey (the name key when both)
  std::string text;        // Store and Duplicate: the store's failure text
};

// The number a new user gets, chosen inside the transaction that adds him
// (the caller holds a Batch): the record number his record will take when
// it is free and at most kLargestUserNumber, else the lowest free number
// from 1. A number is free when no user has it and no Access record carries
// it (a deleted user's rights stay filed under his number). Needs the
// Operators and Access tables open. 0 with `none_left` when no number is
// free; 0 with the store's error set when a read failed.
int32_t next_operator_number(bool& none_left) REQUIRES(library_mutex);

// Adds `user` (names and scrambled login filled in) as a new user, in one
// transaction with everything he starts with: his number
// (next_operator_number()), his first password, his login code `plain_login`,
// as verifiers, and in `access.application` his level, his initial access or
// another user's access records, and his workgroup. On success answers the
// record written, the table's current record. On failure nothing is kept, no
// box is shown, nothing is answered, and `why` says what went wrong (for
// Store the store's error state is left set). Waits at most the busy timeout
// for the file's write lock; the password is hashed before it is taken.
std::optional<OperatorRecord> insert_operator(const OperatorRecord& user, std::string_view plain_login,
                                              const NewUserAccess& access, InsertFailure& why)
    REQUIRES(library_mutex);

// The user form's box for a failed insert: warning 24 naming "ope:Key" or
// "ope:LoginKey" for a duplicate, the box of no_user_number_left_text() when
// no number is left, else warning 14 with the store's error.
void show_insert_failure(const InsertFailure& why) REQUIRES(library_mutex);

// What refuses a new user when no number is left ('|' breaks lines).
std::string no_user_number_left_text() REQUIRES(library_mutex);

// Rewrites the current Operators record with `user`, with the change
// detection the last re-read armed, and with it the user's level (none
// leaves the stored one) and workgroup in `application`, in one
// transaction: all of it or nothing. 0 on success; on failure warning 15
// ("Record Changed by Another Station" when another station changed or
// deleted it, else "wd_operators") has been shown, the table's scan and
// watch are as before (so saving again compares with what is stored) and
// 1 is returned.
int32_t save_operator(const OperatorRecord& user, int32_t application, std::optional<int32_t> level,
                      int32_t workgroup) REQUIRES(library_mutex);

// Reads the user whose OPE:KEY values `user` holds, at that position, and
// deletes him (his Access records stay). 0 on success; on failure
// warning 17 with "wd_operators" has been shown and 1 is returned.
int32_t delete_operator(const OperatorRecord& user) REQUIRES(library_mutex);

// The text 1 that warning 15 carries for a record another station changed:
// the compatibility build's wording names deletion too, because its store
// answers both with the same error.
const char* changed_elsewhere_text();

}  // namespace warden
