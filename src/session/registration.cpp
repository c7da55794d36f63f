// Application registration: finding or adding an application's record in
// the Names table, and the register window that owns its messages.
#include "session/registration.h"

#include <cstring>

#include "common/text.h"
#include "session/sessions.h"
#include "store/key_check.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/warnings.h"
#include "ui/open_table.h"
#include "ui/toolkit.h"

namespace warden {
namespace {

void show_in_register_window(const std::string& text) {
  ui::WindowDef def;
  def.caption = "Security Manager";
  ui::Window window(def);
  window.open();
  ui::show_security_message(text);
  window.close();
}

// Reads the Names table in physical order for the application record of
// `stored` (its stored 43 characters) into `found`. 0 when found, 35 when
// not, or the error that stopped the scan.
int32_t find_application(const std::string& stored, const std::string& earlier, NameRecord& found)
    REQUIRES(library_mutex) {
  store::clear(kNamesTable, &found);
  if (int32_t code = store::set_start(names_table.handle, store::kPhysicalOrder)) return code;
  int32_t code;
  while ((code = store::next(names_table.handle, &found)) == 0)
    if (found.hashnumber == 0 && (same_text(field_text(found.name), stored) ||
                                  (!earlier.empty() && same_text(field_text(found.name), earlier))))
      return 0;
  return code == store::kRecordNotAvailable ? store::kRecordNotFound : code;
}

// True when a Names record of the kind `area_of` names already carries
// `number`: an application record with that application number, or an
// area of application `area_of` with that hash number.
bool number_in_use(int32_t area_of, int32_t number, int32_t& code) REQUIRES(library_mutex) {
  NameRecord record;
  store::clear(kNamesTable, &record);
  std::memset(record.name, 0, sizeof record.name);  // the lowest name
  record.appnumber = static_cast<int16_t>(area_of ? area_of : number);
  code = store::set(names_table.handle, kNamKey, &record);
  const int16_t owner = record.appnumber;
  while (code == 0 && (code = store::next(names_table.handle, &record)) == 0) {
    if (record.appnumber != owner) break;
    if (area_of ? record.hashnumber == number : record.hashnumber == 0) return true;
  }
  if (code == store::kRecordNotAvailable) code = 0;
  return false;
}

// The application number of `stored`, adding its record when new: counting
// and adding in one transaction, so two stations registering the same new
// name at once end with one record and agree on its number. A known name
// needs no write lock; a new one is looked for again inside the
// transaction, in case another station was quicker. 0 when no number could
// be stored, with `failure` the message to show once the transaction has
// ended (no lock is held while a box waits).
int32_t find_or_add_application(const std::string& stored, const std::string& earlier, std::string_view name,
                                std::string& failure) REQUIRES(library_mutex) {
  const auto failed = [&failure] {
    failure = "Unable to register the application : " + ui::store_failure_text();
    return 0;
  };
  NameRecord record;
  int32_t code = find_application(stored, earlier, record);
  if (code == 0) return record.appnumber;
  if (code != store::kRecordNotFound) return failed();
  store::Batch batch(names_table.handle);
  // Without the transaction another station could count the same number.
  if (!batch.active()) return failed();
  code = find_application(stored, earlier, record);
  if (code == 0) return record.appnumber;
  if (code != store::kRecordNotFound) return failed();
  bool none_left = false;
  const int32_t number = next_name_number(0, none_left);
  if (number == 0 && none_left) {
    failure = no_number_left_text(name);
    return 0;
  }
  if (number == 0) return failed();
  store::clear(kNamesTable, &record);
  set_field(record.name, stored);
  record.appnumber = static_cast<int16_t>(number);
  record.hashnumber = 0;
  if (store::add(names_table.handle, &record) != 0 || batch.commit() != 0) return failed();
  return number;
}

}  // namespace

int32_t next_name_number(int32_t area_of, bool& none_left) REQUIRES(library_mutex) {
  none_left = false;
  const int32_t records = store::count(names_table.handle);
  if (records < 0) return 0;
  // The numbers are 16-bit, and 0 and below are the reserved hash numbers
  // (the level, the initial access, the workgroup): never wrap into them.
  const int32_t number = records + 1;
  if (number > INT16_MAX) {
    none_left = true;
    return 0;
  }
  int32_t code = 0;
  // Only a damaged or edited file has a gap in the count; a number already
  // held would share its rights or its sessions with the new name.
  if (number_in_use(area_of, number, code)) {
    none_left = true;
    return 0;
  }
  return code == 0 ? number : 0;
}

int32_t look_up_application(std::string_view name) {
  NameRecord record;
  const int32_t code = find_application(stored_name(name), earlier_stored_name(name), record);
  if (code == 0) return record.appnumber;
  return code == store::kRecordNotFound ? 0 : -1;
}

std::string no_number_left_text(std::string_view name) {
  return "No number is left in the security file to register " + std::string(clip(name)) +
         ". | Consult your application supplier. ";
}

int32_t register_application(std::string_view name) {
  const std::string stored = stored_name(name);
  if (names_table.usage == 0) {
    int32_t code = store::open(names_table.handle, kNamesTable, names_table.full_name);
    if (code == store::kFileNotFound) {
      show_in_register_window(ui::kNoSecurityFileText);
      ui::halt();
    }
    if (code != 0) {
      show_in_register_window("File Error 2 Names :" + ui::store_failure_text());
      ++names_table.usage;
      return 0;
    }
  }
  ++names_table.usage;
  // A station with another store key would register names nobody else finds.
  if (const std::string refusal = store_key_refusal(); !refusal.empty()) {
    show_in_register_window(refusal);
    return 0;
  }

  // Matched on what is stored, so a long name is found again next time.
  std::string failure;
  int32_t number = find_or_add_application(stored, earlier_stored_name(name), upper(name), failure);
  if (number == 0) {
    if (!failure.empty()) show_in_register_window(failure);
    return 0;
  }
  remember_application_name(number, std::string(text_prefix(upper(name), kNameWidth)));
  return number;
}

}  // namespace warden
