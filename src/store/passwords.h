// Password verifiers: the only form in which a password is ever stored.
//
// OPE:PASSWORD holds two Argon2id verifiers (libsodium, interactive limits):
// one of the password as typed and one of its upper-cased form, which serves
// the login option that ignores letter case. Only the first 12 characters
// (not bytes) of a password count and trailing blanks do not, as with the
// password field; upper case folds accented, Greek and Cyrillic letters too.
// Every comparison of a typed password goes through verify_password().
#pragma once

#include <string_view>

#include "store/tables.h"

namespace warden {

inline constexpr size_t kPasswordLength = 12;  // characters

// Fills `field` with the verifiers of `password`. False when hashing failed
// (out of memory); the field is then left blank, matching no password.
bool make_password_verifiers(std::string_view password, char (&field)[kPasswordWidth]);

// True when `typed` matches the verifiers in `field`: exactly, or without
// regard to letter case when `ignore_case`. A blank or malformed field
// matches nothing. Costs one verification either way.
bool verify_password(std::string_view typed, const char (&field)[kPasswordWidth], bool ignore_case);

// True when two typed passwords count as the same: their first 12
// characters agree, trailing blanks aside.
bool same_password(std::string_view a, std::string_view b);

// True when a new password would be blank (trailing blanks do not count):
// no window or command stores one.
bool blank_password(std::string_view typed);

// Costs what one verification costs and matches nothing: used when no user
// has the typed login, so timing does not tell which logins exist.
void spend_password_verification(std::string_view typed);

}  // namespace warden
