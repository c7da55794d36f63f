// Finding a user's Operators record the way the login windows need it: by
// the login code typed (the login and change login), and by the session's
// operator number (change password and the screen lock). Kept apart so the
// four windows read users alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/library_lock.h"
#include "store/record_store.h"
#include "store/tables.h"

namespace warden {

// The login code of an Operators record, in plain text, trailing blanks cut.
std::string plain_login(const OperatorRecord& record) REQUIRES(library_mutex);

// The first user in physical order whose login code, upper-cased, equals
// `typed` upper-cased (trailing blanks not significant), into `record`, which
// becomes the table's current record. The login is found through the
// login key in each form whose capitals equal its own (its letter-case
// forms, also of accented, Greek and Cyrillic letters), so the cost does not
// grow with the table. False when nobody has it, with the
// store's error 33 or 35; another error when the table could not be read.
// Needs the table open.
bool find_login(std::string_view typed, OperatorRecord& record) REQUIRES(library_mutex);

// Finds the user as find_login() does and checks `typed_password` against
// his verifiers (without regard to case when `ignore_case`). False when
// nobody has the login or the password is wrong; either way it costs one
// verification, so timing does not tell which logins exist.
bool find_user_by_credentials(std::string_view typed_login, std::string_view typed_password,
                              bool ignore_case, OperatorRecord& record) REQUIRES(library_mutex);

// Reads the record of operator `number` into `record` and makes it the
// table's current record: the record with that record number (a user's
// number is the record number he was added under), or, where they differ,
// the first record in physical order with that OPE:NUMBER. False for
// operator 0, an unknown operator or a table that is not open; for an
// unknown operator the store's error is then 33 (the end of the table),
// for a failed read the failure's.
bool read_operator(int32_t number, OperatorRecord& record) REQUIRES(library_mutex);

// The same on another handle of the Operators table.
bool read_operator_in(store::Table* table, int32_t number, OperatorRecord& record);

}  // namespace warden
