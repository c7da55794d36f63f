// The audit trail writer; see audit.h.
#include "access/audit.h"

#include <string>

#include "common/text.h"
#include "session/sessions.h"
#include "store/security_tables.h"
#include "platform/platform.h"
#include "ui/toolkit.h"
#include "ui/warnings.h"

namespace warden {

AuditSwitches audit GUARDED_BY(library_mutex);

std::string_view machine_name() {
  // Built on the first call and kept for the life of the program, so the returned view stays valid
  // and the host name is asked for once; a later rename of the workstation is not picked up.
  static const std::string name = [] {
    return std::string(text_prefix(platform::host_name(), kMachineNameWidth));
  }();
  return name;
}

namespace {
// Shared by audit_log() and audit_log_as(): it fills the record and hands back the result of
// store::add(), leaving it to the caller whether a failure is shown.
int32_t add_entry(std::string_view operator_code, int32_t application, int32_t window, int32_t action,
                  std::string_view description, store::Table* log) {
  LogRecord entry{};
  set_text_field(entry.operatorcode, operator_code);
  // The record holds 16-bit numbers, so application, window and action must lie within -32768 to
  // 32767 to be stored unchanged.
  entry.application = static_cast<int16_t>(application);
  entry.windownumber = static_cast<int16_t>(window);
  entry.action = static_cast<int16_t>(action);
  entry.date = platform::today();
  entry.time = platform::clock();
  set_text_field(entry.machinename, machine_name());
  set_text_field(entry.description, description);
  return store::add(log, &entry);
}
}  // namespace

int32_t audit_log_as(std::string_view operator_code, int32_t application, int32_t window,
                     int32_t action, std::string_view description, store::Table* log) {
  return add_entry(operator_code, application, window, action, description, log ? log : log_table.handle);
}

void audit_log(int32_t application, int32_t window, int32_t action, std::string_view description) {
  const Session* session = find_session(application);
  // Without a session the entry is still written, with an empty login.
  const std::string_view login = session ? std::string_view(session->login) : std::string_view("");
  if (add_entry(login, application, window, action,
                description, log_table.handle) != 0)
    ui::message_box({"Warning", "Error adding to Audit Trail :" + ui::store_failure_text(),
                     ui::Icon::None, ui::kButtonOk, ui::kButtonOk});
}

void open_log() REQUIRES(library_mutex) {
  // Only a count of 0 opens the table. Switching on both checks and uses from 0 gives 2, so
  // switching one off leaves 1 and the table stays open for the other.
  if (log_table.usage != 0) {
    ++log_table.usage;
    return;
  }
  // open_or_create raises the count itself, also after a failure.
  if (open_or_create(log_table) != 0)
    ui::message_box({"", "AuditLog " + ui::store_failure_text(), ui::Icon::None, ui::kButtonOk,
                     ui::kButtonOk});
}

void close_log() REQUIRES(library_mutex) {
  // A release without a use lowers the count below 0, as a host that calls
  // WD_SECURITY out of step expects; the next use brings it back.
  if (--log_table.usage == 0) store::close(log_table.handle);
}

}  // namespace warden
