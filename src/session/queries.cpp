// The exported questions about the current user, WD_LOGOUT and
// WD_WARDENVERSION. An application without a session gets level 0 and
// empty texts. The login and name searches take a use of the Operators table
// themselves, so they answer between windows too.
#include <string>

#include "common/build_variant.h"
#include "common/c_text.h"
#include "common/library_lock.h"
#include "common/text.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "warden/warden.h"

namespace warden {
namespace {

// Finds the session operator, leaving the record in `ope`. False when there
// is no session, no such user or no table.
bool find_session_operator(int32_t application) {
  const Session* session = find_session(application);
  if (!session || !file_names_built) return false;
  take_use(operators_table);
  const bool found = read_operator(session->operator_number, ope);
  release(operators_table);
  return found;
}

std::string current_name_text() {
  return std::string(clip(field_text(ope.firstname))) + " " + std::string(field_text(ope.surname));
}

}  // namespace
}  // namespace warden

using namespace warden;

extern "C" WD_API int32_t WD_WARDENVERSION(void) { return warden_version; }

extern "C" WD_API int32_t WD_LOGOUT(int32_t application) {
  auto guard = lock_library();
  return remove_session(application) ? 0 : 1;
}

extern "C" WD_API int32_t WD_APPLICATIONNUMBER(const char* name, int32_t length) {
  auto guard = lock_library();
  return registered_number(argument_text(name, length));
}

extern "C" WD_API int32_t WD_CURRENTLEVEL(int32_t application) {
  auto guard = lock_library();
  const Session* session = find_session(application);
  return session ? session->level : 0;
}

extern "C" WD_API int32_t WD_CURRENTLOGIN(int32_t application, char* out, int32_t capacity) {
  auto guard = lock_library();
  std::string login;
  if (find_session_operator(application)) login = WD_SCRAMBLE(field_text(ope.login));
  return copy_result(login, out, capacity);
}

extern "C" WD_API int32_t WD_CURRENTNAME(int32_t application, char* out, int32_t capacity) {
  auto guard = lock_library();
  std::string name;
  if (find_session_operator(application)) name = current_name_text();
  return copy_result(name, out, capacity);
}
