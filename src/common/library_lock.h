// The library-wide lock that serialises exported calls, so a host calling
// from more than one thread cannot corrupt the shared state.
//
// A thread that holds it may take it again (a window's nested event loop
// lets the host's own handlers call in). While a window waits for the
// person, the waiting thread suspends its hold, so calls from other threads
// are served meanwhile instead of blocking until the window closes.
#pragma once

namespace warden {

// Takes the lock for the calling thread (again, if it holds it already).
void lock_library();
// Gives back one take; the last gives the lock up.
void unlock_library();

// Held for the whole of one exported call.
class LibraryLock {
 public:
  LibraryLock() { lock_library(); }
  ~LibraryLock() { unlock_library(); }
  LibraryLock(const LibraryLock&) = delete;
  LibraryLock& operator=(const LibraryLock&) = delete;
};

// While it lives, the calling thread's hold (every take of it) is given up;
// it is taken back, as deep as before, when it ends. Does nothing on a thread
// that does not hold the lock.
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
