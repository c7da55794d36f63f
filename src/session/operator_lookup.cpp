// Reading users by login code and by operator number; see operator_lookup.h.
#include "session/operator_lookup.h"

#include "common/text.h"
#include "store/passwords.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "store/settings.h"

namespace warden {

std::string plain_login(const OperatorRecord& record) {
  return std::string(clip(scramble_prefix(field_text(record.login), settings().store_key, kLoginWidth)));
}

bool find_login(std::string_view typed, OperatorRecord& record) {
  const std::string wanted = upper(clip(typed));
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
