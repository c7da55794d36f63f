// Reading users by login code and by operator number; see operator_lookup.h.
#include "session/operator_lookup.h"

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

// Past this many letter-case forms the login is found by a scan instead.
// Within the field's 8 bytes there are at most 256 (eight ASCII letters;
// a two-byte letter has three forms at most, as capital sigma has).
constexpr size_t kMaxLoginForms = 256;

// The characters whose capital (upper()) is the character `capital`: of
// its size in bytes, since folding keeps each size.
std::vector<std::string> forms_of_character(std::string_view capital) {
  std::vector<std::string> forms;
  if (capital.size() == 1) {
    for (int b = 0; b < 256; ++b) {
      const std::string one(1, static_cast<char>(b));
      if (upper(one) == capital) forms.push_back(one);
    }
  } else if (capital.size() == 2) {
    for (uint32_t c = 0x80; c < 0x800; ++c) {
      const std::string two{static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
      if (upper(two) == capital) forms.push_back(two);
    }
  }
  if (forms.empty()) forms.emplace_back(capital);  // longer characters do not fold
  return forms;
}

// Every text whose capitals equal those of `login`: the stored logins it
// matches. Nothing when there would be more than kMaxLoginForms.
std::optional<std::vector<std::string>> login_forms(std::string_view login) {
  const std::string capitals = upper(login);
  std::vector<std::vector<std::string>> choices;
  size_t total = 1;
  for (size_t at = 0; at < capitals.size();) {
    const size_t size = character_size(capitals, at);
    choices.push_back(forms_of_character(std::string_view(capitals).substr(at, size)));
    total *= choices.back().size();
    if (total > kMaxLoginForms) return std::nullopt;
    at += size;
  }
  std::vector<std::string> forms{std::string()};
  for (const std::vector<std::string>& choice : choices) {
    std::vector<std::string> longer;
    for (const std::string& start : forms)
      for (const std::string& character : choice) longer.push_back(start + character);
    forms = std::move(longer);
  }
  // A form whose characters join otherwise than the typed ones folds otherwise.
  std::erase_if(forms, [&](const std::string& form) { return upper(form) != capitals; });
  return forms;
}

// Looks each form up through the login key and keeps the lowest record
// number among the hits, which is the first user in physical order.
// Nothing when the key cannot answer (a read failed).
std::optional<bool> find_by_login_key(const std::vector<std::string>& forms, OperatorRecord& record)
    REQUIRES(library_mutex) {
  store::Table* table = operators_table.handle;
  store::ReadScope reads(table);
  int64_t first = 0;
  for (const std::string& form : forms) {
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

}  // namespace

bool find_login(std::string_view typed, OperatorRecord& record) {
  const std::string_view login = clip(typed);
  // Folding keeps sizes, so a login longer than the field is nobody's.
  if (login.size() > static_cast<size_t>(kLoginWidth)) {
    store::get_by_number(operators_table.handle, 0, &record);  // leaves 35 (or 37: not open)
    return false;
  }
  if (const auto forms = login_forms(login))
    if (const std::optional<bool> found = find_by_login_key(*forms, record)) return *found;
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

bool read_operator(int32_t number, OperatorRecord& record) REQUIRES(library_mutex) {
  return read_operator_in(operators_table.handle, number, record);
}

bool read_operator_in(store::Table* table, int32_t number, OperatorRecord& record) {
  if (number == 0 || !table) return false;
  if (store::get_by_number(table, number, &record) == 0 && record.number == number) return true;
  // Numbers that differ from record numbers: one read transaction with
  // read-ahead, as for the login scan.
  store::ReadScope reads(table);
  store::command(table, "QUICKSCAN=on");
  bool found = false;
  store::set_start(table, store::kPhysicalOrder);
  while (!found && store::next(table, &record) == 0) found = record.number == number;
  store::command(table, "QUICKSCAN=off");
  if (!found) {
    // As for a login: the end of the table again (33), or the failure.
    OperatorRecord past;
    store::next(table, &past);
  }
  return found;
}

}  // namespace warden
