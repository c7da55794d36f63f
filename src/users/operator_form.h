// The user form: adds, changes or deletes one user of one application, with
// his level, initial access and work group there. Called by the user browse
// and by the first-user bootstrap, never by a host directly.
#pragma once

#include <cstdint>

#include "store/tables.h"

namespace warden {

// The application the form works on; its caller sets it just before it
// runs the form.
extern int32_t working_application;

// Runs the form for ui::window_request (1 insert, 2 change, 3 delete; the
// request is copied and cleared) on `user`, the Operators table's current
// record (cleared for an insert). Returns and leaves in ui::window_response
// 1 when the user was written or deleted, 2 otherwise; after an insert or a
// change `user` holds the written user; otherwise it may hold the names as
// typed.
int32_t run_operator_form(OperatorRecord& user);

}  // namespace warden
