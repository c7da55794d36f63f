// The user form: adds, changes or deletes one user of one application, with
// his level, initial access and work group there. Called by the user browse
// and by the first-user bootstrap, never by a host directly.
#pragma once

#include <cstdint>
#include "common/library_lock.h"

#include "store/tables.h"

namespace warden {

// Runs the form on `application` for `request` (1 insert, 2 change,
// 3 delete; any other shows nothing) on `user`, the Operators table's
// current record (cleared for an insert). Returns the response: 1 when the
// user was written or deleted, 2 otherwise; after an insert or a change
// `user` holds the written user; otherwise it may hold the names as typed.
int32_t run_operator_form(int32_t application, int32_t request, OperatorRecord& user)
    REQUIRES(library_mutex);

}  // namespace warden
