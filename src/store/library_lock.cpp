// Storage of the library-wide lock (see common/library_lock.h).
#include "common/library_lock.h"

namespace warden {

std::recursive_mutex& library_mutex() {
  static std::recursive_mutex mutex;
  return mutex;
}

}  // namespace warden
