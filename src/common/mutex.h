// A mutex that Clang's thread-safety analysis knows as a lock, and the
// scoped hold of one: for state that has a lock of its own, apart from the
// library lock (the store's options and connection registries).
#pragma once

#include <mutex>

#include "common/thread_annotations.h"

namespace warden {

// std::mutex, as a capability the analysis checks GUARDED_BY against.
class CAPABILITY("mutex") Mutex {
 public:
  void lock() ACQUIRE() { mutex_.lock(); }
  void unlock() RELEASE() { mutex_.unlock(); }

 private:
  std::mutex mutex_;
};

// Holds `mutex` from construction to destruction.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mutex) ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
  ~MutexLock() RELEASE() { mutex_.unlock(); }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

 private:
  Mutex& mutex_;
};

}  // namespace warden
