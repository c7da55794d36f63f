// The access check behind WD_ALLOWED and the audit switches behind
// WD_SECURITY, apart from the access values they read so the check reads as
// one procedure.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/library_lock.h"
#include "store/record_store.h"

namespace warden {

// The session user's rights in the program area `area` of the application
// (every right for a Supervisor, none at No Access; options bit 1 reserves
// the area for Supervisors). A new area is registered first (the main build
// shows the failed lookup in a box). With auditing on, a refusal and the
// use are logged. An application without a session, or with nobody in it
// (after a failed login), gets 0 and nothing is read or written.
// `now`: the access table's change stamp as the caller took it in the same
// call, nothing written since (see read_access); unknown to take it here.
int32_t check_allowed(int32_t application, std::string_view area, int32_t options,
                      const store::ChangeStamp& now = {});

// The codes of set_audit_switch() that switch the audit trail (warden.h's
// WD_AUDIT_*).
inline constexpr int32_t kAuditChecksOn = 3;
inline constexpr int32_t kAuditChecksOff = 4;
inline constexpr int32_t kAuditUseOn = 7;
inline constexpr int32_t kAuditUseOff = 8;

// Sets the audit switch of `code` (3/4 refusals and rights changes on/off,
// 7/8 uses on/off; 1, 2, 5, 6 change nothing read; others nothing at all),
// opening or closing the Log table with it.
void set_audit_switch(int32_t code) REQUIRES(library_mutex);

}  // namespace warden
