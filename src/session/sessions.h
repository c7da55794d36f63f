// The session table and the application name cache: who is logged in to
// which application, and the registered name of each application number.
// In-memory, one instance per library load, shared by every host
// application that uses the library.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace warden {

struct Session {
  int32_t application = 0;
  int32_t operator_number = 0;
  int32_t level = 0;
  int32_t options = 0;  // the login options the application gave
  std::string login;    // the operator's login code, plain, for audit entries
};

// The application's session, or nullptr when it has none.
Session* find_session(int32_t application);

// Adds or replaces the application's session; returns the stored entry.
Session& put_session(const Session& session);

// Removes the application's session; false when there was none.
bool remove_session(int32_t application);

// Remembers the registered name (upper-cased, plain, first 43 characters)
// of an application number, unless the number is known already.
void remember_application_name(int32_t application, std::string_view name);

// app_name: the registered name of the application, 43 characters blank
// padded, or "Not Registered" for a number not registered in this load.
std::string app_name(int32_t application);

// The number registered in this load for the application `name` (compared
// upper-cased, on its first 43 characters); 0 when none was.
int32_t registered_number(std::string_view name);

// Forgets every session and name (the state at load); for tests.
void reset_sessions();

}  // namespace warden
