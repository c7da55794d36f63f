// open_security_table: opening a security table for a window, with every kind of
// open failure turned into its warning, a key rebuild, the creation of a
// missing table (WdInit only) or the end of the program.
#pragma once

#include <cstdint>

#include "common/library_lock.h"
#include "store/record_store.h"
#include "store/security_tables.h"

namespace warden::ui {

// Which program this is: the library never creates a table here and ends the
// host when the file is missing; WdInit creates what is missing.
enum class OpenRules : uint8_t { Library, Utility };
void set_open_rules(OpenRules rules) REQUIRES(library_mutex);
OpenRules open_rules() REQUIRES(library_mutex);

// Opens `table` (its handle; the caller keeps the usage count). Returns
// true when the table is open. A server that cannot be reached is shown in
// warning 30 with its words and returns false; any other failure that
// cannot be repaired ends the program.
bool open_security_table(SecurityTable& table, bool create_allowed = true,
                  uint8_t access_mode = store::kReadWriteDenyNone) REQUIRES(library_mutex);

// A window's use of a table: opens it through open_security_table (no creation)
// when nobody holds it, and gives the use back on every way out. When
// opened() is false the failure was shown (the server cannot be reached)
// and the window gives up.
class TableUse {
 public:
  explicit TableUse(SecurityTable& table);
  ~TableUse();
  TableUse(const TableUse&) = delete;
  TableUse& operator=(const TableUse&) = delete;
  bool opened() const { return opened_; }

 private:
  SecurityTable& table_;
  bool opened_ = false;
};

// The text shown when the library finds no security file.
inline constexpr const char* kNoSecurityFileText =
    "Unable to open Security Access file. | Consult your application supplier. ";

}  // namespace warden::ui
