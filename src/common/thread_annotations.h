// Clang's thread-safety annotations: which lock guards a shared object,
// which functions need it held, which take and give it back. Clang checks
// them with -Wthread-safety (the WARDEN_THREAD_SAFETY build); under other
// compilers they expand to nothing.
#pragma once

#if defined(__clang__)
#define WARDEN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define WARDEN_THREAD_ANNOTATION(x)
#endif

// A type whose objects are locks (or stand for one).
#define CAPABILITY(x) WARDEN_THREAD_ANNOTATION(capability(x))
// A type whose objects hold a lock from construction to destruction.
#define SCOPED_CAPABILITY WARDEN_THREAD_ANNOTATION(scoped_lockable)
// The object is read and written only with the lock held.
#define GUARDED_BY(x) WARDEN_THREAD_ANNOTATION(guarded_by(x))
// What the pointer points to is read and written only with the lock held.
#define PT_GUARDED_BY(x) WARDEN_THREAD_ANNOTATION(pt_guarded_by(x))
// The function is called with the lock held, and returns with it held.
#define REQUIRES(...) WARDEN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
// The function is called without the lock.
#define EXCLUDES(...) WARDEN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
// The function takes the lock and returns with it held.
#define ACQUIRE(...) WARDEN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
// The function gives the lock back.
#define RELEASE(...) WARDEN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
// The function returns only if the calling thread holds the lock.
#define ASSERT_CAPABILITY(x) WARDEN_THREAD_ANNOTATION(assert_capability(x))
// The function returns a reference to the lock.
#define RETURN_CAPABILITY(x) WARDEN_THREAD_ANNOTATION(lock_returned(x))
// The function is not checked: it implements a lock, or the analysis cannot
// follow it (say why where it is used).
#define NO_THREAD_SAFETY_ANALYSIS WARDEN_THREAD_ANNOTATION(no_thread_safety_analysis)
