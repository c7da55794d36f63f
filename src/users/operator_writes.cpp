// The user form's writes of the Operators record; see operator_writes.h.
// The password field is only ever given verifiers, never the login itself.
#include "users/operator_writes.h"

#include "common/build_variant.h"
#include "store/passwords.h"
#include "store/security_tables.h"
#include "ui/warnings.h"

namespace warden {

const char* changed_elsewhere_text() {
  return compatibility_build ? "Record Changed/Deleted by Another Station" : "Record Changed by Another Station";
}

int32_t add_operator() {
  store::Table* table = operators_table.handle;
  const int32_t code = store::add(table, &ope);
  if (code == store::kDuplicateKey) {
    // The name key is named first when both collide.
    const int key = store::colliding_key(table);
    ui::show_standard_warning(24, key == kOpeLoginKey ? "ope:LoginKey" : "ope:Key");
  } else if (code != 0) {
    ui::show_standard_warning(14);
  }
  return code;
}

void finish_new_operator(std::string_view plain_login) {
  store::Table* table = operators_table.handle;
  ope.number = static_cast<int16_t>(store::record_number(table));
  make_password_verifiers(plain_login, ope.password);
  store::put(table, &ope);
}

int32_t save_operator() {
  const int32_t code = store::put(operators_table.handle, &ope);
  if (code == 0) return 0;
  ui::show_standard_warning(15, code == store::kRecordChanged ? changed_elsewhere_text() : "wd_operators");
  return 1;
}

int32_t delete_operator() {
  store::Table* table = operators_table.handle;
  OperatorRecord found = ope;
  int32_t code = store::get(table, kOpeKey, &found);
  if (code == 0) code = store::reget(table, store::position(table), &found);
  if (code == 0) code = store::erase(table);
  if (code == 0) return 0;
  ui::show_standard_warning(17, "wd_operators");
  return 1;
}

}  // namespace warden
