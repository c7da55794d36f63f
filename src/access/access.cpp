// Reading, writing and copying access values; see access.h.
#include "access/access.h"

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <string>
#include <utility>

#include "common/build_variant.h"
#include "common/library_lock.h"
#include "common/text.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/key_check.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/warnings.h"
#include "ui/toolkit.h"

namespace warden {
namespace {

// The record of (application, operator, hash number) with its key filled
// and no access.
AccessRecord access_key(int32_t application, int32_t operator_number, int32_t hashnumber) {
  return AccessRecord{static_cast<int16_t>(application), static_cast<int16_t>(operator_number),
                      static_cast<int16_t>(hashnumber), 0};
}

// The initial access that a new area record of the operator starts from
// (none when he has no such record); 0 or the error of the read.
int32_t initial_access(int32_t application, int32_t operator_number, int32_t& value) REQUIRES(library_mutex) {
  value = 0;
  AccessRecord record = access_key(application, operator_number, kInitialAccessHash);
  const int32_t code = store::get(access_table.handle, kAccKey, &record);
  if (code == store::kRecordNotFound) return 0;
  if (code != 0) return code;
  value = record.access == kSupervisor ? kEveryRight : record.access;
  return 0;
}

// Gives up a write that could not start its transaction: without it, what
// is counted or compared could change before the write lands.
int32_t unguarded(const store::Batch& batch) { return batch.active() ? 0 : store::error_code(); }

// Shows the failure of a write after its batch has ended, so that no lock
// is held while the box waits for the user. Nothing of it is kept: a copy
// that failed part way is undone whole.
bool write_failed(store::Batch& batch) {
  const std::string failure = ui::store_failure_text();
  batch.rollback();
  ui::show_security_message("Unable to write modified access : " + failure);
  return false;
}

// Access values read lately, trusted while the data file's change stamp
// stays what it was when they were read: a check then costs no file lock,
// and a right changed by any station (or by this one) shows at the next
// check. Bounded so that a walk over many users does not grow it.
struct AccessCache {
  store::ChangeStamp stamp;
  std::unordered_map<uint64_t, int32_t> values;
};
AccessCache cache GUARDED_BY(library_mutex);
constexpr size_t kCacheLimit = 4096;

uint64_t cache_key(int32_t application, int32_t operator_number, int16_t hash) {
  return (static_cast<uint64_t>(static_cast<uint16_t>(application)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(operator_number)) << 16) |
         static_cast<uint16_t>(hash);
}

// Files a value under the stamp of the state it was read from; values of
// an earlier state are dropped.
void remember(const store::ChangeStamp& read_at, uint64_t key, int32_t value) REQUIRES(library_mutex) {
  if (!read_at.known()) return;
  if (read_at != cache.stamp || cache.values.size() >= kCacheLimit) {
    cache.values.clear();
    cache.stamp = read_at;
  }
  cache.values.emplace(key, value);
}

}  // namespace

int32_t read_access(int32_t application, int32_t operator_number, int32_t hashnumber,
                    int32_t& value, const store::ChangeStamp& taken) REQUIRES(library_mutex) {
  value = 0;
  const int16_t hash = static_cast<int16_t>(hashnumber);
  if (operator_number == 0) {
    const Session* session = find_session(application);
    if (!session) return 0;
    if (hash == kLevelHash) {
      value = session->level;
      return 0;
    }
    operator_number = session->operator_number;
  }
  const store::ChangeStamp now = taken.known() ? taken : store::change_stamp(access_table.handle);
  const uint64_t key = cache_key(application, operator_number, hash);
  if (now.known() && now == cache.stamp) {
    if (auto known = cache.values.find(key); known != cache.values.end()) {
      value = known->second;
      return 0;
    }
  }
  AccessRecord record = access_key(application, operator_number, hash);
  // Only a value that can be kept is read in a transaction, for the stamp
  // of the state it read; elsewhere (a server) that would cost round trips.
  std::optional<store::ReadScope> scope;
  if (now.known()) scope.emplace(access_table.handle);
  int32_t code = store::get(access_table.handle, kAccKey, &record);
  const store::ChangeStamp read_at = scope ? store::change_stamp(access_table.handle) : store::ChangeStamp{};
  scope.reset();  // a record made below must not be written inside it
  if (code == 0) {
    value = record.access;
    remember(read_at, key, value);
  }
  if (code != store::kRecordNotFound) return code;

  // A new workgroup record starts at 0; the compatibility build makes it
  // from the initial access like any other.
  int32_t initial = 0;
  if (hash != kWorkgroupHash || compatibility_build) {
    code = initial_access(application, operator_number, initial);
    if (code != 0) return code;
  }
  record = access_key(application, operator_number, hash);
  record.access = initial;
  code = store::add(access_table.handle, &record);
  if (code == store::kDuplicateKey) {
    // Another station added it meanwhile: its value counts.
    record = access_key(application, operator_number, hash);
    code = store::get(access_table.handle, kAccKey, &record);
    if (code == 0) value = record.access;
    return code;
  }
  if (code == 0) value = initial;
  return code;
}

int32_t get_access(int32_t application, int32_t operator_number, int32_t hashnumber) {
  int32_t value = 0;
  // Unreadable grants nothing.
  if (read_access(application, operator_number, hashnumber, value) != 0) return 0;
  return value;
}

int32_t level_of_user(int32_t application, const OperatorRecord& record) {
  if (record.number == 0) return kNoAccess;
  return get_access(application, record.number, kLevelHash);
}

int32_t write_access_value(int32_t application, int32_t operator_number, int32_t hashnumber, int32_t access)
    REQUIRES(library_mutex) {
  AccessRecord record = access_key(application, operator_number, hashnumber);
  int32_t code = store::get(access_table.handle, kAccKey, &record);
  if (code == store::kRecordNotFound) {
    record = access_key(application, operator_number, hashnumber);
    record.access = access;
    return store::add(access_table.handle, &record);
  }
  if (code != 0) return code;
  record.access = access;
  return store::put(access_table.handle, &record);
}

bool put_access(int32_t application, int32_t operator_number, int32_t hashnumber, int32_t access)
    REQUIRES(library_mutex) {
  store::Batch batch(access_table.handle);
  int32_t code = unguarded(batch);
  if (code == 0) code = write_access_value(application, operator_number, hashnumber, access);
  if (code == 0) code = batch.commit();
  // Also a first read that failed for another reason: nothing was written.
  return code == 0 || write_failed(batch);
}

int32_t get_workgroup(int32_t application, int32_t operator_number) {
  return get_access(application, operator_number, kWorkgroupHash);
}

void put_workgroup(int32_t application, int32_t operator_number, int32_t workgroup) REQUIRES(library_mutex) {
  put_access(application, operator_number, kWorkgroupHash, workgroup);
}

int32_t current_workgroup(int32_t application) {
  return acting_session(application) ? get_workgroup(application, 0) : 0;
}

std::string copy_refusal(int32_t application, int32_t target, int32_t source) {
  // The file keeps 16 bits of each: a number beyond would be cut into
  // another application's or user's.
  const auto beyond = [](int32_t number) { return number < 1 || number > INT16_MAX; };
  const std::string range = " (they run from 1 to " + std::to_string(INT16_MAX) + "); nothing is copied.";
  if (beyond(application)) return "was refused: " + std::to_string(application) + " is no application number" + range;
  for (const int32_t number : {target, source})
    if (beyond(number)) return "was refused: " + std::to_string(number) + " is no operator number" + range;
  if (!acting_session(application))
    return "was refused: application " + std::to_string(application) + " has no session; nothing is copied.";
  return {};
}

int32_t write_access_copies(int32_t application, int32_t target, int32_t source) REQUIRES(library_mutex) {
  store::Table* table = access_table.handle;
  AccessRecord record = access_key(application, source, -32768);
  int32_t code = store::set(table, kAccKey, &record);
  while (code == 0 && (code = store::next(table, &record)) == 0) {
    if (record.application != static_cast<int16_t>(application) ||
        record.operator_number != static_cast<int16_t>(source))
      break;
    // The target's reads and adds move the table's position: keep the walk's.
    const store::Position walk = store::position(table);
    AccessRecord copy = record;
    copy.operator_number = static_cast<int16_t>(target);
    AccessRecord existing = copy;
    code = store::get(table, kAccKey, &existing);
    if (code == store::kRecordNotFound) code = store::add(table, &copy);
    if (code == 0) code = store::reset(table, walk);
    if (code == 0) code = store::next(table, &record);  // the source record just handled
  }
  return code == store::kRecordNotAvailable ? 0 : code;
}

bool copy_access_records(int32_t application, int32_t target, int32_t source) REQUIRES(library_mutex) {
  store::Batch batch(access_table.handle);
  int32_t code = unguarded(batch);
  if (code == 0) code = write_access_copies(application, target, source);
  if (code == 0) code = batch.commit();
  return code == 0 || write_failed(batch);
}

namespace {
// Names records are never changed or deleted, so a number once read stays
// right. Kept by the area as the host spells it, so a check of a known area
// neither folds nor scrambles its name.
std::unordered_map<std::string, int32_t> area_numbers GUARDED_BY(library_mutex);

std::string area_key(int32_t application, std::string_view area) {
  std::string key(2, '\0');
  key[0] = static_cast<char>(application & 0xff);
  key[1] = static_cast<char>((application >> 8) & 0xff);
  key.append(area);
  return key;
}

std::string stored_area_name(std::string_view area) REQUIRES(library_mutex) {
  return stored_name(area);
}
}  // namespace

int32_t look_up_area(int32_t application, std::string_view area) {
  const std::string key = area_key(application, area);
  auto known = area_numbers.find(key);
  if (known != area_numbers.end()) return known->second;
  const std::string stored = stored_area_name(area);
  NameRecord record;
  store::clear(kNamesTable, &record);
  record.appnumber = static_cast<int16_t>(application);
  set_field(record.name, stored);
  if (store::get(names_table.handle, kNamKey, &record) != 0) {
    // A name an earlier build registered (it upper-cased ASCII letters only).
    const std::string earlier = earlier_stored_name(area);
    if (earlier.empty() || store::error_code() != store::kRecordNotFound) return 0;
    record.appnumber = static_cast<int16_t>(application);
    set_field(record.name, earlier);
    if (store::get(names_table.handle, kNamKey, &record) != 0) return 0;
  }
  // The application's own record (number 0) has the same key as an area of
  // its name: that is no area, and 0 would read the user's level as rights.
  if (record.hashnumber == 0) return 0;
  area_numbers[key] = record.hashnumber;
  return record.hashnumber;
}

int32_t find_or_register_area(int32_t application, std::string_view area, AreaMiss& miss) {
  miss = AreaMiss{};
  if (int32_t known = look_up_area(application, area)) return known;
  miss.code = store::error_code();
  miss.text = ui::store_failure_text();
  const std::string failed = "Unable to register " + std::string(clip(area)) + " : ";
  if (miss.code == 0) {
    // Found, as the application itself: the file cannot hold such an area.
    miss.failure = failed + "an area cannot have the name of its application";
    return 0;
  }
  if (miss.code != 0 && miss.code != store::kRecordNotFound) {
    miss.failure = failed + miss.text;
    return 0;
  }
  if (std::string refusal = store_key_refusal(); !refusal.empty()) {
    miss.failure = std::move(refusal);
    return 0;
  }
  const std::string stored = stored_area_name(area);
  store::Batch batch(names_table.handle);
  // Without the transaction another station could count the same number.
  int32_t code = unguarded(batch);
  NameRecord record;
  store::clear(kNamesTable, &record);
  if (code == 0) {
    record.appnumber = static_cast<int16_t>(application);
    set_field(record.name, stored);
    // Inside the transaction: another station may have registered it just now.
    code = store::get(names_table.handle, kNamKey, &record);
  }
  if (code == store::kRecordNotFound) {
    bool none_left = false;
    const int32_t number = next_name_number(application, none_left);
    if (number == 0) {
      if (none_left) {
        miss.failure = no_number_left_text(area);
        return 0;
      }
      code = store::error_code();
    } else {
      store::clear(kNamesTable, &record);
      record.appnumber = static_cast<int16_t>(application);
      set_field(record.name, stored);
      record.hashnumber = static_cast<int16_t>(number);
      code = store::add(names_table.handle, &record);
      if (code == 0) code = batch.commit();
    }
  }
  if (code != 0) {
    miss.failure = failed + ui::store_failure_text();
    return 0;
  }
  area_numbers[area_key(application, area)] = record.hashnumber;
  return record.hashnumber;
}

void forget_area_numbers() { area_numbers.clear(); }

}  // namespace warden
