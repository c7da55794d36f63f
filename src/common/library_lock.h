// The library-wide lock that serialises exported calls, so a host calling
// from more than one thread cannot corrupt the shared state.
//
// A thread that holds it may take it again (a window's nested event loop
// lets the host's own handlers call in). While a window waits for the
// person, the waiting thread suspends its hold, so calls from other threads
// are served meanwhile instead of blocking until the window closes.
//
// For Clang's thread-safety analysis, `library_mutex` stands for the lock:
// the shared state it guards is GUARDED_BY(library_mutex), and the functions
// that run inside an exported call REQUIRES(library_mutex). WdInit and
// warden-admin, programs of one thread, call those functions holding
// nothing; the analysis checks the libraries' sources, not theirs.
#pragma once

#include "common/thread_annotations.h"

namespace warden {

// The library lock as the analysis sees it; it holds no state of its own.
class CAPABILITY("mutex") LibraryMutex {};
extern LibraryMutex library_mutex;

// Takes the lock for the calling thread (again, if it holds it already).
void lock_library() ACQUIRE(library_mutex);
// Gives back one take; the last gives the lock up.
void unlock_library() RELEASE(library_mutex);

// Held for the whole of one exported call.
class SCOPED_CAPABILITY LibraryLock {
 public:
  LibraryLock() ACQUIRE(library_mutex) { lock_library(); }
  ~LibraryLock() RELEASE() { unlock_library(); }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
};

// While it lives, the calling thread's hold (every take of it) is given up;
// it is taken back, as deep as before, when it ends. Does nothing on a thread
// that does not hold the lock. (The analysis is not told: whether it gives
// anything up is known only when it runs, and a window waiting under it
// touches nothing the lock guards.)
class LockSuspension {
 public:
  LockSuspension();
  ~LockSuspension();
  LockSuspension(const LockSuspension&) = delete;
  LockSuspension& operator=(const LockSuspension&) = delete;

 private:
  int depth_;
};

}  // namespace warden
