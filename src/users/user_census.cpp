// Counting users by level; see user_census.h. A level outside 0 to 3 (made
// from the initial access All Access) counts nowhere, as No Access does.
#include "users/user_census.h"

#include "access/access.h"
#include "session/operator_lookup.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "ui/warnings.h"

namespace warden {

Census count_users(int32_t application, int key) {
  Census census;
  store::Table* table = operators_table.handle;
  // The lookups create level records: one commit for all of them.
  store::Batch batch(table);
  OperatorRecord record;
  int32_t code = batch.active() ? store::set_start(table, key) : store::error_code();
  while (code == 0 && (code = store::next(table, &record)) == 0) {
    int32_t level = kNoAccess;
    code = read_access(application, record.number, kLevelHash, level);
    if (code != 0) break;
    if (level == kSupervisor) {
      ++census.supervisors;
    } else if (level == kOperator || level == kInquirer) {
      ++census.others;
      census.templates.push_back({plain_login(record), record.number});
    }
  }
  if (code == store::kRecordNotAvailable) code = batch.commit();
  if (code != 0) {
    // A census that missed users could let the last Supervisor go.
    const std::string failure = ui::store_failure_text();
    batch.commit();
    ui::show_security_message("Unable to read the users' access : " + failure);
    census.failed = true;
  }
  return census;
}

}  // namespace warden
