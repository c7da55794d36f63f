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

// True when the table is open. A server that cannot be reached is not a
// damaged file: the open fails with the server's words and the program
// goes on, to work again once the server is back.
bool final_check(const SecurityTable& table) {
  if (store::error_code() == 0) return true;
  show_standard_warning(30, table.full_name);
  if (store::server_unreachable()) return false;
  halt("Disk Error");
}

}  // namespace

void set_open_rules(OpenRules r) { rules = r; }
OpenRules open_rules() { return rules; }

bool open_security_table(SecurityTable& table, bool create_allowed, uint8_t access_mode) {
  int32_t code = store::open(table.handle, *table.def, table.full_name, access_mode);
  switch (code) {
    case store::kNoError:
    case store::kFileAlreadyOpen:
      return true;
    case store::kFileNotFound:
      if (rules == OpenRules::Library) {
        show_security_message(kNoSecurityFileText);
        halt();
      }
      if (create_allowed)
        create_and_open(table, access_mode);
      else
        show_standard_warning(4, table.full_name);
      return table.handle != nullptr;
    case store::kKeysMustBeRebuilt:
      show_standard_warning(2, table.full_name);
      if (store::rebuild_keys(*table.def, table.full_name) != 0) {
        show_standard_warning(3, table.full_name);
        return false;
      }
      store::open(table.handle, *table.def, table.full_name, access_mode);
      return final_check(table);
    case store::kInvalidRecordDeclaration:
      show_standard_warning(1, table.full_name);
      return false;
    default:
      return final_check(table);
  }
}

}  // namespace warden::ui

namespace warden::ui {

TableUse::TableUse(SecurityTable& table) : table_(table) {
  // A use whose open failed (the server was not reachable) leaves no
  // handle: the next use opens again.
  opened_ = table_.handle != nullptr || open_security_table(table_, false);
  ++table_.usage;
}

TableUse::~TableUse() { release(table_); }

}  // namespace warden::ui
