// Counting users by level; see user_census.h. A level outside 0 to 3 (made
// from the initial access All Access) counts nowhere, as No Access does.
#include "users/user_census.h"

#include "access/access.h"
#include "session/operator_lookup.h"
#include "store/record_store.h"
#include "store/security_tables.h"

namespace warden {

Census count_users(int32_t application, int key) {
  Census census;
  store::Table* table = operators_table.handle;
  // The lookups create level records: one commit for all of them.
  store::Batch batch(table);
  OperatorRecord record;
  store::set_start(table, key);
  while (store::next(table, &record) == 0) {
    const int32_t level = get_access(application, record.number, kLevelHash);
    if (level == kSupervisor) {
      ++census.supervisors;
    } else if (level == kOperator || level == kInquirer) {
      ++census.others;
      census.templates.push_back({plain_login(record), record.number});
    }
  }
  return census;
}

}  // namespace warden
