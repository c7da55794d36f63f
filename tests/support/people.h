// Putting users and their rights straight into a data file, the way an
// administrator's earlier work would have left them, and reading back what
// the library wrote.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "store/tables.h"

namespace warden::test {

// Adds a user with a password (stored as verifiers); returns his number.
int16_t add_user(const std::string& data_folder, const std::string& login,
                 const std::string& first, const std::string& last, const std::string& password);

// Adds a user whose password field is blank (he cannot log in, and no
// password is hashed); returns his number, his record number.
int16_t add_person(const std::string& data_folder, const std::string& login,
                   const std::string& first, const std::string& last);

// Adds users without a password (they cannot log in), quickly: first name
// `first`, these surnames, logins "u1", "u2", ... and numbers 1, 2, ... in
// the order given (the file must have no users yet).
void add_users_named(const std::string& data_folder, const std::vector<std::string>& surnames,
                     const std::string& first = "Pat");

// Makes the next record number of the Operators table `number` + 1, as
// that many adds would have (through the store: a record number is never
// handed out again, deleted records' included).
void skip_user_record_numbers(const std::string& data_folder, int64_t number);

// Leaves a level record (No Access) in `application` for every operator
// number from `first` to `last`, as users deleted long ago leave them: their
// numbers are taken. One statement, however many.
void leave_deleted_users_access(const std::string& data_folder, int16_t application, int first, int last);

// Makes sure the file holds a user numbered `number` (login "u<number>",
// no password) and, when given, his level record in `application`: a
// session put straight into the session table answers only for a user the
// file holds, at the level it holds.
void ensure_user_numbered(const std::string& data_folder, int16_t number);
void ensure_user_numbered(const std::string& data_folder, int16_t number, int16_t application, int32_t level);

// Sets one access value (level 0, initial access -1, workgroup -10, area n).
void set_access(const std::string& data_folder, int16_t application, int16_t operator_number,
                int16_t hashnumber, int32_t value);

// The stored access value, if there is a record.
std::optional<int32_t> stored_access(const std::string& data_folder, int16_t application,
                                     int16_t operator_number, int16_t hashnumber);

// Every record of a table, in physical order.
std::vector<OperatorRecord> all_operators(const std::string& data_folder);
std::vector<AccessRecord> all_access(const std::string& data_folder);
std::vector<NameRecord> all_names(const std::string& data_folder);
std::vector<LogRecord> all_log(const std::string& data_folder);

}  // namespace warden::test
