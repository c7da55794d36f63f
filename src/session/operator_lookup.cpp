// Reading users by login code and by operator number; see operator_lookup.h.
#include "session/operator_lookup.h"

#include <cctype>
#include <optional>
#include <vector>

#include "common/text.h"
#include "store/passwords.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "store/settings.h"

namespace warden {

std::string plain_login(const OperatorRecord& record) {
  return std::string(clip(scramble_prefix(field_text(record.login), settings().store_key, kLoginWidth)));
}

namespace {

// Looks the login up through the login key in each letter-case form it can
// be stored in (every ASCII letter either way: at most 256 forms of 8), and
// keeps the lowest record number among the hits, which is the first user in
// physical order. Only for a login of ASCII characters: a stored login whose
// capitals equal ASCII capitals is ASCII itself, since folding keeps each
// character's size. Nothing when the key cannot answer (a read failed).
std::optional<bool> find_by_login_key(const std::string& login, OperatorRecord& record) {
  std::vector<size_t> letters;
  for (size_t i = 0; i < login.size(); ++i)
    if (std::isalpha(static_cast<unsigned char>(login[i]))) letters.push_back(i);
  store::Table* table = operators_table.handle;
  store::ReadScope reads(table);
  int64_t first = 0;
  for (uint32_t mask = 0; mask < (1u << letters.size()); ++mask) {
    std::string form = login;
    for (size_t b = 0; b < letters.size(); ++b) {
      char& c = form[letters[b]];
      const auto byte = static_cast<unsigned char>(c);
      c = static_cast<char>((mask >> b) & 1 ? std::toupper(byte) : std::tolower(byte));
    }
    OperatorRecord probe;
    store::clear(kOperatorsTable, &probe);
    set_field(probe.login, store_scramble(form).substr(0, kLoginWidth));
    const int32_t code = store::get(table, kOpeLoginKey, &probe);
    if (code == store::kRecordNotFound) continue;
    if (code != 0) return std::nullopt;
    const int64_t number = store::record_number(table);
    if (first == 0 || number < first) first = number;
  }
  if (first == 0) {
    store::get_by_number(table, 0, &record);  // leaves 35: nobody has the login
    return false;
  }
  // The winner becomes the current record, as after a scan that stopped on it.
  if (store::get_by_number(table, first, &record) != 0) return std::nullopt;
  return true;
}

bool ascii(std::string_view text) {
  for (char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool find_login(std::string_view typed, OperatorRecord& record) {
  const std::string_view login = clip(typed);
  if (!login.empty() && login.size() <= static_cast<size_t>(kLoginWidth) && ascii(login))
    if (const std::optional<bool> found = find_by_login_key(std::string(login), record)) return *found;
  const std::string wanted = upper(login);
  store::Table* table = operators_table.handle;
  // One read transaction and read-ahead: the scan takes the file lock once
  // and few statements, not one per operator stored before the one typed.
  store::ReadScope reads(table);
  store::command(table, "QUICKSCAN=on");
  bool found = false;
  store::set_start(table, store::kPhysicalOrder);
  while (!found && store::next(table, &record) == 0) found = upper(plain_login(record)) == wanted;
  store::command(table, "QUICKSCAN=off");
  if (!found) {
    // Callers tell "nobody has this login" (33) from a failed read by the
    // store's error, which the command above reset: read past the end again.
    OperatorRecord past;
    store::next(table, &past);
  }
  return found;
}

bool find_user_by_credentials(std::string_view typed_login, std::string_view typed_password,
                              bool ignore_case, OperatorRecord& record) {
  if (!find_login(typed_login, record)) {
    spend_password_verification(typed_password);
    return false;
  }
  return verify_password(typed_password, record.password, ignore_case);
}

bool read_operator(int32_t number, OperatorRecord& record) {
  if (number == 0 || !operators_table.handle) return false;
  if (store::get_by_number(operators_table.handle, number, &record) == 0 && record.number == number)
    return true;
  store::set_start(operators_table.handle, store::kPhysicalOrder);
  while (store::next(operators_table.handle, &record) == 0)
    if (record.number == number) return true;
  return false;
}

}  // namespace warden
