// Refreshing a running session from the data file; see session_refresh.h.
#include "access/session_refresh.h"

#include "access/access.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "store/record_store.h"
#include "store/security_tables.h"

namespace warden {

store::ChangeStamp refresh_session(int32_t application) {
  Session* session = find_session(application);
  if (!session || session->operator_number == 0 || !file_names_built || !access_table.handle) return {};
  const store::ChangeStamp now = store::change_stamp(access_table.handle);
  if (now.known() && now == session->confirmed) return now;
  // Read under the stamp taken first: a commit landing meanwhile shows as
  // a new stamp at the next call, which reads again.
  store::Table* users = operators_for_sessions();
  if (!users) return {};
  OperatorRecord user;
  if (read_operator_in(users, session->operator_number, user)) {
    int32_t level = kNoAccess;
    if (read_access(application, user.number, kLevelHash, level) == 0) {
      session->level = level;
      session->confirmed = now;
    }
  } else if (store::error_code() == store::kRecordNotAvailable) {
    // Deleted: the session keeps nobody, as a failed login leaves it.
    const int32_t options = session->options;
    *session = Session{application, 0, kNoAccess, options, ""};
    session->confirmed = now;
  }
  return {};
}

}  // namespace warden
