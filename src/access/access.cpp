// Reading, writing and copying access values; see access.h.
#include "access/access.h"

#include <map>
#include <string>
#include <utility>

#include "common/build_variant.h"
#include "common/text.h"
#include "session/sessions.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/warnings.h"
#include "ui/toolkit.h"

namespace warden {
namespace {

void set_access_key(int32_t application, int32_t operator_number, int32_t hashnumber) {
  acc.application = static_cast<int16_t>(application);
  acc.operator_number = static_cast<int16_t>(operator_number);
  acc.hashnumber = static_cast<int16_t>(hashnumber);
}

// The initial access that a new area record of the operator starts from.
int32_t initial_access(int32_t application, int32_t operator_number) {
  set_access_key(application, operator_number, kInitialAccessHash);
  if (store::get(access_table.handle, kAccKey, &acc) != 0 || acc.access == 0) return 0;
  return acc.access == kSupervisor ? kEveryRight : acc.access;
}

}  // namespace

int32_t get_access(int32_t application, int32_t operator_number, int32_t hashnumber) {
  const int16_t hash = static_cast<int16_t>(hashnumber);
  if (operator_number == 0) {
    const Session* session = find_session(application);
    if (!session) return 0;
    if (hash == kLevelHash) return session->level;
    operator_number = session->operator_number;
  }
  set_access_key(application, operator_number, hash);
  int32_t code = store::get(access_table.handle, kAccKey, &acc);
  if (code == 0) return acc.access;
  if (code != store::kRecordNotFound) return 0;  // unreadable: grant nothing

  // A new workgroup record starts at 0; the compatibility build makes it
  // from the initial access like any other.
  int32_t value = 0;
  if (hash != kWorkgroupHash || compatibility_build) value = initial_access(application, operator_number);
  set_access_key(application, operator_number, hash);
  acc.access = value;
  store::add(access_table.handle, &acc);  // another station may have added it: not reported
  return value;
}

void put_access(int32_t application, int32_t operator_number, int32_t hashnumber, int32_t access) {
  store::Batch batch(access_table.handle);
  set_access_key(application, operator_number, hashnumber);
  int32_t code = store::get(access_table.handle, kAccKey, &acc);
  if (code == store::kRecordNotFound) {
    set_access_key(application, operator_number, hashnumber);
    acc.access = access;
    code = store::add(access_table.handle, &acc);
  } else if (code == 0) {
    acc.access = access;
    code = store::put(access_table.handle, &acc);
  }
  if (code == 0) code = batch.commit();
  // Also a first read that failed for another reason: nothing was written.
  if (code != 0)
    ui::show_security_message("Unable to write modified access : " + store::error_text());
}

int32_t get_workgroup(int32_t application, int32_t operator_number) {
  return get_access(application, operator_number, kWorkgroupHash);
}

void put_workgroup(int32_t application, int32_t operator_number, int32_t workgroup) {
  put_access(application, operator_number, kWorkgroupHash, workgroup);
}

void copy_access_records(int32_t application, int32_t target, int32_t source) {
  store::Table* table = access_table.handle;
  store::Batch batch(table);
  set_access_key(application, source, -32768);
  store::set(table, kAccKey, &acc);
  while (store::next(table, &acc) == 0) {
    if (acc.application != static_cast<int16_t>(application) ||
        acc.operator_number != static_cast<int16_t>(source))
      break;
    // The target's reads and adds move the table's position: keep the walk's.
    const store::Position walk = store::position(table);
    AccessRecord copy = acc;
    copy.operator_number = static_cast<int16_t>(target);
    AccessRecord existing = copy;
    if (store::get(table, kAccKey, &existing) != 0) store::add(table, &copy);
    store::reset(table, walk);
    store::next(table, &acc);  // the source record just handled
  }
}

namespace {
// Names records are never changed or deleted, so a number once read stays right.
std::map<std::pair<int32_t, std::string>, int32_t> area_numbers;

std::string stored_area_name(std::string_view area) {
  return store_scramble(upper(area)).substr(0, kNameWidth);
}
}  // namespace

int32_t look_up_area(int32_t application, std::string_view area) {
  const std::string stored = stored_area_name(area);
  auto known = area_numbers.find({application, stored});
  if (known != area_numbers.end()) return known->second;
  nam.appnumber = static_cast<int16_t>(application);
  set_field(nam.name, stored);
  if (store::get(names_table.handle, kNamKey, &nam) != 0) return 0;
  area_numbers[{application, stored}] = nam.hashnumber;
  return nam.hashnumber;
}

int32_t find_or_register_area(int32_t application, std::string_view area, AreaMiss& miss) {
  miss = AreaMiss{};
  if (int32_t known = look_up_area(application, area)) return known;
  miss = AreaMiss{store::error_code(), store::error_text()};
  const std::string stored = stored_area_name(area);
  store::Batch batch(names_table.handle);
  nam.appnumber = static_cast<int16_t>(application);
  set_field(nam.name, stored);
  // Inside the transaction: another station may have registered it just now.
  if (store::get(names_table.handle, kNamKey, &nam) != 0) {
    int32_t records = store::count(names_table.handle);
    store::clear(kNamesTable, &nam);
    nam.appnumber = static_cast<int16_t>(application);
    set_field(nam.name, stored);
    nam.hashnumber = static_cast<int16_t>((records < 0 ? 0 : records) + 1);
    // A failed add is not reported; the check goes on with the number.
    if (store::add(names_table.handle, &nam) != 0 || batch.commit() != 0) return nam.hashnumber;
  }
  area_numbers[{application, stored}] = nam.hashnumber;
  return nam.hashnumber;
}

void forget_area_numbers() { area_numbers.clear(); }

}  // namespace warden
