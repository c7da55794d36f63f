// open_security_table and its create steps; see open_table.h.
#include "ui/open_table.h"

#include "common/library_lock.h"
#include "ui/toolkit.h"
#include "ui/warnings.h"

namespace warden::ui {
namespace {

OpenRules rules GUARDED_BY(library_mutex) = OpenRules::Library;

void create_and_open(SecurityTable& table, uint8_t access_mode) {
  if (store::create(*table.def, table.full_name) != 0) {
    show_standard_warning(4, table.full_name);
    return;
  }
  if (store::open(table.handle, *table.def, table.full_name, access_mode) != 0)
    show_standard_warning(5, table.full_name);
}

void final_check(const SecurityTable& table) {
  if (store::error_code() == 0) return;
  show_standard_warning(30, table.full_name);
  halt("Disk Error");
}

}  // namespace

void set_open_rules(OpenRules r) { rules = r; }
OpenRules open_rules() { return rules; }

void open_security_table(SecurityTable& table, bool create_allowed, uint8_t access_mode) {
  int32_t code = store::open(table.handle, *table.def, table.full_name, access_mode);
  switch (code) {
    case store::kNoError:
    case store::kFileAlreadyOpen:
      return;
    case store::kFileNotFound:
      if (rules == OpenRules::Library) {
        show_security_message(kNoSecurityFileText);
        halt();
      }
      if (create_allowed)
        create_and_open(table, access_mode);
      else
        show_standard_warning(4, table.full_name);
      return;
    case store::kKeysMustBeRebuilt:
      show_standard_warning(2, table.full_name);
      if (store::rebuild_keys(*table.def, table.full_name) != 0) {
        show_standard_warning(3, table.full_name);
        return;
      }
      store::open(table.handle, *table.def, table.full_name, access_mode);
      final_check(table);
      return;
    case store::kInvalidRecordDeclaration:
      show_standard_warning(1, table.full_name);
      return;
    default:
      final_check(table);
      return;
  }
}

}  // namespace warden::ui

namespace warden::ui {

TableUse::TableUse(SecurityTable& table) : table_(table) {
  if (table_.usage == 0) open_security_table(table_, false);
  ++table_.usage;
}

TableUse::~TableUse() { release(table_); }

}  // namespace warden::ui
