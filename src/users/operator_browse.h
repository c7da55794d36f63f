// The user browse: the list of every operator with his level and work
// group in one application, from which a Supervisor runs the user form.
// The host reaches it through WD_OPERATORBROWSE.
#pragma once

#include <cstdint>

#include "common/library_lock.h"
#include "store/tables.h"
#include "ui/browse_engine.h"
#include "ui/toolkit.h"

namespace warden {

// Rows in one page of the list.
inline constexpr int kBrowseRows = 11;

// The window "Browse Users" as it is built, before its caption names the
// application.
ui::WindowDef operator_browse_definition();

// The page row of a user: first name, surname, plain login, level (its word,
// or the stored value when it is outside 0 to 3), work group (not in the
// compatibility build) and a blank. Looking up level and work group creates
// the records that are missing.
ui::browse::PageRow operator_browse_row(int32_t application, const OperatorRecord& record)
    REQUIRES(library_mutex);

// Refuses anyone but the application's Supervisor (message, audit entry of
// the refusal when checks are audited); otherwise shows the browse until
// it is closed. It always browses (never selects).
void run_operator_browse(int32_t application) REQUIRES(library_mutex);

}  // namespace warden

