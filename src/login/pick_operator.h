// The user pick list "List of Users": lets the person pick an existing user,
// who is then made Supervisor of the application. Run by the first-user
// bootstrap; it always selects (request 4).
#pragma once

#include <cstdint>
#include "common/library_lock.h"

namespace warden {

// Shows the list for `application`, opening at its first user. Select gives
// the picked user level 3 in the application and returns response 1;
// closing returns 2.
int32_t run_pick_operator(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
