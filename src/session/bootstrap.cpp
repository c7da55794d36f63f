// The first-user bootstrap. Its questions need the user pick list and the
// user form, which are not part of the library yet: until they are, a login
// into an application without users ends as if both questions had been
// declined, which is the safe answer (nobody is let in).
#include "session/bootstrap.h"

namespace warden {

int32_t run_first_user_bootstrap(int32_t /*application*/) { return 0; }

}  // namespace warden
