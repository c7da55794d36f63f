// The first-user bootstrap: what a login does when nobody has access to the
// application yet and the host did not ask to run without users.
#pragma once

#include <cstdint>
#include "common/library_lock.h"

namespace warden {

// Sets up a first Supervisor for the application, or not. Returns 0 when
// none was set up (the login then ends with 0), anything else to go on to
// the login window.
int32_t run_first_user_bootstrap(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
