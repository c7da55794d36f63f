// The session table and the application name cache: who is logged in to
// which application, and the registered name of each application number.
// In-memory, one instance per library load, shared by every host
// application that uses the library.
//
// A login under way keeps its session apart from the table: only the login's
// own code sees it, and it joins the table when the login ends, so no other
// call (another thread's, or a host's handler called from the login's
// windows) is answered as the login's placeholder Supervisor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "common/library_lock.h"
#include "store/record_store.h"

namespace warden {

struct Session {
  int32_t application = 0;
  int32_t operator_number = 0;
  int32_t level = 0;
  int32_t options = 0;  // the login options the application gave
  std::string login;    // the operator's login code, plain, for audit entries
  // The data file's stamp when the operator and level were last read from
  // it; unknown until then.
  store::ChangeStamp confirmed{};
};

// The application's session, or nullptr when it has none. Inside a login
// under way, the login's own session; to any other call, the table's.
Session* find_session(int32_t application) REQUIRES(library_mutex);

// The application's session when someone may act in it: a user logged in,
// or the run without users that the login allowed. nullptr without a
// session, and for the entry a failed login leaves (nobody, at No Access).
const Session* acting_session(int32_t application) REQUIRES(library_mutex);

// Adds or replaces the application's session; returns the stored entry.
Session& put_session(const Session& session) REQUIRES(library_mutex);

// Removes the application's session; false when there was none.
bool remove_session(int32_t application) REQUIRES(library_mutex);

// Marks one exported call on its thread, for as long as it lives. A call
// made while another runs on the same thread (a host's handler inside a
// window's event loop) is a frame of its own.
class CallFrame {
 public:
  CallFrame();
  ~CallFrame();
  CallFrame(const CallFrame&) = delete;
  CallFrame& operator=(const CallFrame&) = delete;
};

// The session of a login under way. find_session() answers it only to the
// code of the call that made it (same thread, same frame); every other call
// sees the table. It joins the table only through publish(); otherwise it
// is gone when this object ends.
class PendingSession {
 public:
  explicit PendingSession(const Session& session);
  ~PendingSession();
  PendingSession(const PendingSession&) = delete;
  PendingSession& operator=(const PendingSession&) = delete;

  Session& session() { return session_; }
  // Makes the session the application's for every call, replacing any.
  void publish() REQUIRES(library_mutex);

 private:
  friend Session* find_session(int32_t application) REQUIRES(library_mutex);
  Session session_;
  std::thread::id thread_;
  int frame_;
};

// Remembers the registered name (upper-cased, plain, first 43 characters)
// of an application number, unless the number is known already.
void remember_application_name(int32_t application, std::string_view name) REQUIRES(library_mutex);

// app_name: the registered name of the application, 43 characters blank
// padded, or "Not Registered" for a number not registered in this load.
std::string app_name(int32_t application) REQUIRES(library_mutex);

// The number registered in this load for the application `name` (compared
// upper-cased, on its first 43 characters); 0 when none was.
int32_t registered_number(std::string_view name) REQUIRES(library_mutex);

// Forgets every session and name (the state at load); for tests.
void reset_sessions() REQUIRES(library_mutex);

}  // namespace warden
