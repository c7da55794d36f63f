// The library-wide lock; see library_lock.h. A plain mutex with an owner and
// a depth, because a recursive mutex cannot be given up whole and taken back.
#include "common/library_lock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace warden {

LibraryMutex library_mutex;

namespace {

std::mutex mutex;
// Atomic: every thread reads it to learn whether it holds the lock.
std::atomic<std::thread::id> owner{};
int depth = 0;  // only the owner reads or writes it, under `mutex`

bool held_here() { return owner.load() == std::this_thread::get_id(); }

}  // namespace

// The lock itself, which the analysis takes on trust.
void lock_library() NO_THREAD_SAFETY_ANALYSIS {
  if (held_here()) {
    ++depth;
    return;
  }
  mutex.lock();
  owner.store(std::this_thread::get_id());
  depth = 1;
}

void unlock_library() NO_THREAD_SAFETY_ANALYSIS {
  if (!held_here()) return;
  if (--depth > 0) return;
  owner.store(std::thread::id{});
  mutex.unlock();
}

LockSuspension::LockSuspension() : depth_(0) {
  if (!held_here()) return;
  depth_ = depth;
  depth = 0;
  owner.store(std::thread::id{});
  mutex.unlock();
}

LockSuspension::~LockSuspension() {
  if (depth_ == 0) return;
  mutex.lock();
  owner.store(std::this_thread::get_id());
  depth = depth_;
}

}  // namespace warden
