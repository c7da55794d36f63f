// The access check and the audit switches; see allowed.h.
#include "access/allowed.h"

#include <string>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "store/security_tables.h"
#include "common/text.h"
#include "session/sessions.h"
#include "ui/toolkit.h"
#include "ui/warnings.h"

namespace warden {
namespace {
constexpr int32_t kSupervisorOnly = 1;
}  // namespace

int32_t check_allowed(int32_t application, std::string_view area, int32_t options,
                      const store::ChangeStamp& now) REQUIRES(library_mutex) {
  // Nobody to answer for: no area is registered, no record made, nothing
  // logged (a refusal of nobody names no one).
  if (!acting_session(application)) return 0;
  const int32_t level = get_access(application, 0, kLevelHash);
  int32_t result = 0;
  int32_t window = 0;
  // A user at No Access has no rights anywhere: his areas are not read.
  if (level == kSupervisor || level == kNoAccess || (options & kSupervisorOnly)) {
    result = level == kSupervisor ? kEveryRight : 0;
    // Only for the log entry: the area is not registered by these checks.
    if (audit.checks || audit.use) window = look_up_area(application, area);
  } else {
    AreaMiss miss;
    window = find_or_register_area(application, area, miss);
    if (miss.code != 0 && !compatibility_build)
      // A new area shows the failed lookup, caption its code, before it is used.
      ui::message_box({std::to_string(miss.code), miss.text, ui::Icon::None, ui::kButtonOk,
                       ui::kButtonOk});
    // A failure is shown: a host cannot tell a silent 0 from a refusal. No
    // entry is logged for an area that has no number.
    if (!miss.failure.empty()) {
      ui::show_security_message(miss.failure);
      return 0;
    }
    // A new area was registered (a write): the stamp taken before is old.
    if (read_access(application, 0, window, result, miss.code == 0 ? now : store::ChangeStamp{}) != 0) {
      ui::show_security_message("Unable to check access to " + std::string(clip(area)) + " : " +
                                ui::store_failure_text());
      return 0;
    }
  }
  if (audit.checks && (result & 1) == 0) audit_log(application, window, kActionRefused, area);
  if (audit.use) audit_log(application, window, kActionUsed, area);
  return result;
}

void set_audit_switch(int32_t code) {
  switch (code) {
    case 1: audit.unused_first = true; break;
    case 2: audit.unused_first = false; break;
    case kAuditChecksOn: audit.checks = true; open_log(); break;
    case kAuditChecksOff: audit.checks = false; close_log(); break;
    case 5: audit.unused_second = true; break;
    case 6: audit.unused_second = false; break;
    case kAuditUseOn: audit.use = true; open_log(); break;
    case kAuditUseOff: audit.use = false; close_log(); break;
    default: break;
  }
}

}  // namespace warden
