// The audit trail: the one writer of Log entries, the two audit switches,
// and opening and releasing the Log table with them.
#pragma once

#include <cstdint>
#include <string_view>

#include "common/library_lock.h"
#include "store/record_store.h"

namespace warden {

// Action codes of Log entries.
inline constexpr int16_t kActionRefused = 4;
inline constexpr int16_t kActionUsed = 5;
inline constexpr int16_t kActionRightChanged = 6;

// The switches WD_SECURITY sets; shared by every application of the load,
// under the library lock.
struct AuditSwitches {
  bool checks = false;  // refusals and changes of rights
  bool use = false;     // uses of areas and of the library's windows
  bool unused_first = false;
  bool unused_second = false;
};
extern AuditSwitches audit GUARDED_BY(library_mutex);

// Adds an entry for `application`'s session: its login code, the
// application number, this workstation's host name, today's date and time,
// `window` (an area's hash number or 0), `action` and the first 40
// characters of `description`. A failed add shows "Error adding to Audit
// Trail :" with the store's error text; the entry is lost, the caller goes on.
void audit_log(int32_t application, int32_t window, int32_t action, std::string_view description)
    REQUIRES(library_mutex);

// The same entry for a change made outside any session (warden-admin):
// `operator_code` (its first 8 bytes of whole characters) stands where the
// session's login would. 0, or the store's error (no box is shown). Into
// `log` when given (a copy writes its entry into the target's trail), else
// into the Log table in use.
int32_t audit_log_as(std::string_view operator_code, int32_t application, int32_t window,
                     int32_t action, std::string_view description, store::Table* log = nullptr);

// Takes a use of the Log table, creating it when missing; a failure shows
// "AuditLog " with the error text (the use is taken anyway).
void open_log() REQUIRES(library_mutex);

// Gives a use of the Log table back; closes it when the count reaches 0.
void close_log() REQUIRES(library_mutex);

// This workstation's name as Log entries carry it: the host name, first 8
// characters.
std::string_view machine_name();

}  // namespace warden
