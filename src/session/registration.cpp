// Application registration: finding or adding an application's record in
// the Names table, and the register window that owns its messages.
#include "session/registration.h"

#include "common/text.h"
#include "session/sessions.h"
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
// `stored` (its stored 43 characters); leaves it in `nam`.
bool find_application(const std::string& stored) {
  store::clear(kNamesTable, &nam);
  store::set_start(names_table.handle, store::kPhysicalOrder);
  while (store::next(names_table.handle, &nam) == 0)
    if (nam.hashnumber == 0 && same_text(field_text(nam.name), stored)) return true;
  return false;
}

// The application number of `stored`, adding its record when new: counting
// and adding in one transaction, so two stations registering the same new
// name at once end with one record and agree on its number. A known name
// needs no write lock; a new one is looked for again inside the
// transaction, in case another station was quicker.
int32_t find_or_add_application(const std::string& stored) {
  if (find_application(stored)) return nam.appnumber;
  store::Batch batch(names_table.handle);
  if (find_application(stored)) return nam.appnumber;
  int32_t records = store::count(names_table.handle);
  int16_t number = static_cast<int16_t>((records < 0 ? 0 : records) + 1);
  store::clear(kNamesTable, &nam);
  set_field(nam.name, stored);
  nam.appnumber = number;
  nam.hashnumber = 0;
  store::add(names_table.handle, &nam);  // a failed add is not reported
  batch.commit();
  return number;
}

}  // namespace

int32_t register_application(std::string_view name) {
  const std::string stored = store_scramble(upper(name)).substr(0, 255);
  if (names_table.usage == 0) {
    int32_t code = store::open(names_table.handle, kNamesTable, names_table.full_name);
    if (code == store::kFileNotFound) {
      show_in_register_window(ui::kNoSecurityFileText);
      ui::halt();
    }
    if (code != 0) show_in_register_window("File Error 2 Names :" + store::error_text());
  }
  ++names_table.usage;

  // Matched on what is stored, so a long name is found again next time.
  int32_t number = find_or_add_application(padded(stored, kNameWidth));
  remember_application_name(number, upper(name).substr(0, std::min<size_t>(name.size(), kNameWidth)));
  return number;
}

}  // namespace warden
