// The user form's and warden-admin's writes of the Operators record; see
// operator_writes.h. The password field is only ever given verifiers, never
// the login itself.
#include "users/operator_writes.h"

#include <cstring>
#include <vector>

#include "access/access.h"
#include "common/build_variant.h"
#include "store/passwords.h"
#include "ui/toolkit.h"
#include "ui/warnings.h"

namespace warden {
namespace {

// Whether an Access record carries operator `number` in any application:
// in the key's order (application, operator, hash number) one or two seeks
// per application that has records. 0 or the store's error.
int32_t access_carries(int32_t number, bool& carried) REQUIRES(library_mutex) {
  carried = false;
  store::Table* table = access_table.handle;
  int32_t application = INT16_MIN;
  for (;;) {
    AccessRecord probe{static_cast<int16_t>(application), static_cast<int16_t>(number), INT16_MIN, 0};
    int32_t code = store::set(table, kAccKey, &probe);
    AccessRecord found{};
    if (code == 0) code = store::next(table, &found);
    if (code == store::kRecordNotAvailable) return 0;
    if (code != 0) return code;
    if (found.operator_number == number) {
      carried = true;
      return 0;
    }
    // The first record of a later application: its records of `number`,
    // if any, lie further on.
    if (found.application > application && found.operator_number < number) {
      application = found.application;
      continue;
    }
    if (found.application == INT16_MAX) return 0;
    application = found.application + 1;
  }
}

// Marks the numbers users have in `taken`. 0 or the store's error.
int32_t mark_users_numbers(std::vector<bool>& taken) REQUIRES(library_mutex) {
  store::Table* table = operators_table.handle;
  OperatorRecord record;
  int32_t code = store::set_start(table, store::kPhysicalOrder);
  while (code == 0 && (code = store::next(table, &record)) == 0)
    if (record.number > 0) taken[record.number] = true;
  return code == store::kRecordNotAvailable ? 0 : code;
}

// Marks the numbers that only Access records carry (deleted users') in
// `taken`: one pass of the store. 0 or the store's error.
int32_t mark_deleted_users_numbers(std::vector<bool>& taken) REQUIRES(library_mutex) {
  const OperatorRecord any{};
  const store::Relation users{kAccOperatorField, operators_table.handle, kOpeNumberField, &any, {}};
  std::vector<std::pair<int64_t, int64_t>> numbers;
  const int32_t code = store::unrelated_values(access_table.handle, users, numbers);
  for (const auto& [number, records] : numbers)
    if (number > 0 && number <= kLargestUserNumber) taken[number] = true;
  return code;
}

// The new user's records in his application, in the caller's transaction.
int32_t write_new_users_access(int32_t number, const NewUserAccess& access) REQUIRES(library_mutex) {
  if (access.application == 0) return 0;
  int32_t code = 0;
  if (access.level) code = write_access_value(access.application, number, kLevelHash, *access.level);
  if (code == 0)
    code = access.copy_from
               ? write_access_copies(access.application, number, access.copy_from)
               : write_access_value(access.application, number, kInitialAccessHash, access.initial_access);
  if (code == 0) code = write_access_value(access.application, number, kWorkgroupHash, access.workgroup);
  return code;
}

}  // namespace

const char* changed_elsewhere_text() {
  return compatibility_build ? "Record Changed/Deleted by Another Station" : "Record Changed by Another Station";
}

int32_t next_operator_number(bool& none_left) REQUIRES(library_mutex) {
  none_left = false;
  std::vector<bool> taken(kLargestUserNumber + 1, false);
  if (mark_users_numbers(taken) != 0) return 0;
  // As long as it can, a user's number is his record number, as it always was.
  const int64_t last = store::last_number(operators_table.handle);
  if (last < 0) return 0;
  if (last < kLargestUserNumber && !taken[last + 1]) {
    bool carried = false;
    if (access_carries(static_cast<int32_t>(last + 1), carried) != 0) return 0;
    if (!carried) return static_cast<int32_t>(last + 1);
  }
  if (mark_deleted_users_numbers(taken) != 0) return 0;
  for (int32_t number = 1; number <= kLargestUserNumber; ++number)
    if (!taken[number]) return number;
  none_left = true;
  return 0;
}

std::optional<OperatorRecord> insert_operator(const OperatorRecord& user, std::string_view plain_login,
                                              const NewUserAccess& access, InsertFailure& why)
    REQUIRES(library_mutex) {
  why = InsertFailure{};
  // Hashed first: the write lock is not held for it.
  OperatorRecord made = user;
  if (!make_password_verifiers(plain_login, made.password)) {
    why.kind = InsertFailure::Kind::Hashing;
    return std::nullopt;
  }
  store::Table* table = operators_table.handle;
  // The Operators and Access tables are one file: one transaction, so
  // another station adding a user meanwhile counts after this one.
  store::Batch batch(table);
  int32_t code = batch.active() ? 0 : store::error_code();
  bool none_left = false;
  if (code == 0) {
    made.number = static_cast<int16_t>(next_operator_number(none_left));
    if (made.number == 0 && !none_left) code = store::error_code() ? store::error_code() : store::kFileSystemError;
  }
  if (code == 0 && !none_left) code = store::add(table, &made);
  if (code == store::kDuplicateKey) {
    why.duplicate_key = store::colliding_key(table);
  } else if (code == 0 && !none_left) {
    code = write_new_users_access(made.number, access);
    if (code == 0) code = batch.commit();
  }
  if (code == 0 && !none_left) return made;
  why.text = ui::store_failure_text();
  why.kind = none_left                           ? InsertFailure::Kind::NoNumberLeft
             : code == store::kDuplicateKey      ? InsertFailure::Kind::Duplicate
                                                 : InsertFailure::Kind::Store;
  batch.rollback();
  return std::nullopt;
}

void show_insert_failure(const InsertFailure& why) REQUIRES(library_mutex) {
  switch (why.kind) {
    case InsertFailure::Kind::Duplicate:
      ui::show_standard_warning(24, why.duplicate_key == kOpeLoginKey ? "ope:LoginKey" : "ope:Key");
      break;
    case InsertFailure::Kind::NoNumberLeft:
      ui::message_box({"Record Insert Error", no_user_number_left_text(), ui::Icon::Exclamation, ui::kButtonOk,
                       ui::kButtonOk});
      break;
    case InsertFailure::Kind::Hashing:
      ui::message_box({"Record Insert Error", "The first password could not be made: the memory ran out.",
                       ui::Icon::Exclamation, ui::kButtonOk, ui::kButtonOk});
      break;
    default:
      ui::show_standard_warning(14);
      break;
  }
}

std::string no_user_number_left_text() REQUIRES(library_mutex) {
  return "No user number is left in the security file: every number up to " + std::to_string(kLargestUserNumber) +
         " | belongs to a user, or to the access records of a deleted one. | Consult your application supplier.";
}

int32_t save_operator(const OperatorRecord& user, int32_t application, std::optional<int32_t> level,
                      int32_t workgroup) REQUIRES(library_mutex) {
  store::Table* table = operators_table.handle;
  const store::Cursor watched = store::save_cursor(table);
  // One transaction: a failing access write must not leave the record
  // changed without the level and workgroup chosen with it.
  store::Batch batch(table);
  int32_t code = batch.active() ? 0 : store::error_code();
  if (code == 0) code = store::put(table, &user);
  if (code == 0 && level) code = write_access_value(application, user.number, kLevelHash, *level);
  if (code == 0) code = write_access_value(application, user.number, kWorkgroupHash, workgroup);
  if (code == 0) code = batch.commit();
  if (code == 0) return 0;
  batch.rollback();
  store::restore_cursor(table, watched);
  ui::show_standard_warning(15, code == store::kRecordChanged ? changed_elsewhere_text() : "wd_operators");
  return 1;
}

int32_t delete_operator(const OperatorRecord& user) REQUIRES(library_mutex) {
  store::Table* table = operators_table.handle;
  OperatorRecord found = user;
  int32_t code = store::get(table, kOpeKey, &found);
  if (code == 0) code = store::reget(table, store::position(table), &found);
  if (code == 0) code = store::erase(table);
  if (code == 0) return 0;
  ui::show_standard_warning(17, "wd_operators");
  return 1;
}

}  // namespace warden
