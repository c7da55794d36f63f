// The library-wide lock that serialises exported calls, so a host calling
// from more than one thread cannot corrupt the shared state. It is recursive
// because windows run nested event loops inside exported calls.
#pragma once

#include <mutex>

namespace warden {

std::recursive_mutex& library_mutex();

// Held for the whole of one exported call.
inline std::unique_lock<std::recursive_mutex> lock_library() {
  return std::unique_lock<std::recursive_mutex>(library_mutex());
}

}  // namespace warden
