// The user pick list "List of Users": lets the person pick an existing user,
// who is then made Supervisor of the application. Run by the first-user
// bootstrap with the window request 4 (select).
#pragma once

#include <cstdint>

namespace warden {

// Shows the list for `application`, opening at its first user. Select gives the picked user level 3 in
// the application and leaves window response 1; closing leaves 2. Returns
// the response.
int32_t run_pick_operator(int32_t application);

}  // namespace warden
