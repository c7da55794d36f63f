// Application registration. Counting and adding run in one transaction so
// that two stations registering the same new name at once end with one
// record and agree on its number.
#include "store/registration.h"

#include "common/text.h"
#include "session/sessions.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/open_table.h"
#include "ui/toolkit.h"

namespace warden {
namespace {

void show_in_register_window(const std::string& text) {
  ui::WindowDef def;
  def.caption = "Security Manager";
  ui::Window window(def);
  window.open();
  ui::message_box({"Security", text, ui::Icon::Exclamation, ui::kButtonOk, ui::kButtonOk});
  window.close();
}

bool is_match(std::string_view stored_name, int16_t appnumber, bool is_area) {
  if (!same_text(field_text(nam.name), stored_name)) return false;
  if (!is_area) return nam.hashnumber == 0;
  return nam.hashnumber != 0 && nam.appnumber == appnumber;
}

// Reads the Names table in physical order for the name; leaves it in `nam`.
bool find_name(const std::string& stored, int16_t appnumber, bool is_area) {
  store::clear(kNamesTable, &nam);
  store::set_start(names_table.handle, store::kPhysicalOrder);
  while (store::next(names_table.handle, &nam) == 0)
    if (is_match(stored, appnumber, is_area)) return true;
  return false;
}
}  // namespace

int32_t find_or_add_name(std::string_view stored_name, int16_t appnumber, bool is_area) {
  // Matched on what is stored, so a long name is found again next time.
  const std::string stored = padded(stored_name, kNameWidth);
  // A known name needs no write lock; a new one is looked for again inside
  // the transaction that adds it, in case another station was quicker.
  if (!find_name(stored, appnumber, is_area)) {
    store::Batch batch(names_table.handle);
    if (!find_name(stored, appnumber, is_area)) {
      int32_t records = store::count(names_table.handle);
      int16_t number = static_cast<int16_t>((records < 0 ? 0 : records) + 1);
      store::clear(kNamesTable, &nam);
      set_field(nam.name, stored);
      nam.appnumber = is_area ? appnumber : number;
      nam.hashnumber = is_area ? number : 0;
      store::add(names_table.handle, &nam);  // a failed add is not reported
      batch.commit();
      return number;
    }
  }
  return is_area ? nam.hashnumber : nam.appnumber;
}

int32_t WD_REGISTER(std::string_view name) {
  const std::string stored = WD_SCRAMBLE(upper(name)).substr(0, 255);
  if (names_table.usage == 0) {
    int32_t code = store::open(names_table.handle, kNamesTable, names_table.full_name);
    if (code == store::kFileNotFound) {
      show_in_register_window(ui::kNoSecurityFileText);
      ui::halt();
    }
    if (code != 0) show_in_register_window("File Error 2 Names :" + store::error_text());
  }
  ++names_table.usage;

  int32_t number = find_or_add_name(stored.substr(0, kNameWidth), 0, false);
  remember_application_name(number, upper(name).substr(0, std::min<size_t>(name.size(), kNameWidth)));
  return number;
}

}  // namespace warden
