// Making and checking password verifiers with libsodium's crypto_pwhash_str.
#include "store/passwords.h"

#include <sodium.h>

#include <cstring>
#include <string>

#include "common/text.h"

namespace warden {
namespace {

constexpr size_t kVerifierWidth = kPasswordWidth / 2;
static_assert(kVerifierWidth >= crypto_pwhash_STRBYTES, "a verifier must fit its half");

// A verifier of a random password nobody knows, to spend a verification on.
constexpr const char* kNobodysVerifier =
    "$argon2id$v=19$m=65536,t=2,p=1$NCYjmOZhem9n1JJKNi+tAg$"
    "LhboKcuEr/lR4SrQ9L1y3m+xy0CG50gRw8hyMeV71os";

bool sodium_ready() {
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::string significant(std::string_view password) {
  return std::string(clip(text_prefix(password, password.size(), kPasswordLength)));
}

// Verifiers made by this build end in this mark. Earlier builds hashed the
// first 12 bytes, with only ASCII letters upper-cased for the second one;
// their verifiers (no mark) are still checked that way, so nobody whose
// password has accented letters is locked out. A new password replaces them.
constexpr char kCharacterRule = '#';

std::string earlier_significant(std::string_view password) {
  return std::string(clip(password.substr(0, std::min(password.size(), kPasswordLength))));
}

std::string ascii_upper(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

bool hash_into(const std::string& password, char* half) {
  char verifier[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(verifier, password.data(), password.size(),
                        crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    return false;
  size_t n = std::strlen(verifier);
  std::memcpy(half, verifier, n);
  std::memset(half + n, ' ', kVerifierWidth - n);
  return true;
}

bool verify_against(const std::string& password, std::string_view stored) {
  std::string verifier(clip(stored));
  if (verifier.empty()) {
    spend_password_verification(password);
    return false;
  }
  return crypto_pwhash_str_verify(verifier.c_str(), password.data(), password.size()) == 0;
}

}  // namespace

bool make_password_verifiers(std::string_view password, char (&field)[kPasswordWidth]) {
  std::memset(field, ' ', kPasswordWidth);
  if (!sodium_ready()) return false;
  const std::string typed = significant(password);
  if (!hash_into(typed, field) || !hash_into(upper(typed), field + kVerifierWidth)) {
    std::memset(field, ' ', kPasswordWidth);
    return false;
  }
  field[kPasswordWidth - 1] = kCharacterRule;
  return true;
}

bool verify_password(std::string_view typed, const char (&field)[kPasswordWidth], bool ignore_case) {
  if (!sodium_ready()) return false;
  std::string_view all(field, kPasswordWidth);
  if (all.back() == kCharacterRule) {
    const std::string password = significant(typed);
    if (ignore_case) return verify_against(upper(password), all.substr(kVerifierWidth, kVerifierWidth - 1));
    return verify_against(password, all.substr(0, kVerifierWidth));
  }
  const std::string password = earlier_significant(typed);
  if (ignore_case) return verify_against(ascii_upper(password), all.substr(kVerifierWidth));
  return verify_against(password, all.substr(0, kVerifierWidth));
}

bool same_password(std::string_view a, std::string_view b) { return significant(a) == significant(b); }

bool blank_password(std::string_view typed) { return clip(typed).empty(); }

void spend_password_verification(std::string_view typed) {
  if (!sodium_ready()) return;
  const std::string password = significant(typed);
  if (crypto_pwhash_str_verify(kNobodysVerifier, password.data(), password.size()) == 0) {
    // Nobody knows the password behind this verifier; a match is not a login.
  }
}

}  // namespace warden
