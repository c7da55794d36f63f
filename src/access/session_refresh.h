// Keeping a running session true to the data file: a user whose level was
// changed, or who was deleted, at any station or by the administration
// command, is answered as the file now says.
#pragma once

#include <cstdint>

#include "common/library_lock.h"
#include "store/record_store.h"

namespace warden {

// Brings the application's session up to what the file holds when the file
// changed since the session was last confirmed (the change stamp; where the
// driver has none, every time): the user's level is read again, and a user
// who is no longer in the Operators table leaves a session of nobody at No
// Access (no rights, no login, no name). A session without a user (the run
// without users) and an unchanged file cost no read. A read that fails
// leaves the session as it was, to be tried again at the next call.
// Returns the stamp compared when the file was unchanged and nothing was
// read (for the rest of the call, see read_access); unknown otherwise.
store::ChangeStamp refresh_session(int32_t application) REQUIRES(library_mutex);

}  // namespace warden
