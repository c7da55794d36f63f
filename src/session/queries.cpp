// The questions about the current user; see queries.h. The login and name
// are read through the Operators handle kept for the checks of sessions, so
// they answer between windows too, and inside a window's call they move no
// position the window keeps.
#include "session/queries.h"

#include <optional>
#include <string>

#include "common/text.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "store/scramble.h"
#include "store/security_tables.h"

namespace warden {
namespace {

// The session operator's record; nothing when there is no session, no
// such user or no table.
std::optional<OperatorRecord> session_operator(int32_t application) REQUIRES(library_mutex) {
  const Session* session = find_session(application);
  if (!session || !file_names_built) return std::nullopt;
  OperatorRecord user;
  if (!read_operator_in(operators_for_sessions(), session->operator_number, user)) return std::nullopt;
  return user;
}

std::string name_text(const OperatorRecord& user) {
  return std::string(clip(field_text(user.firstname))) + " " + std::string(field_text(user.surname));
}

}  // namespace

int32_t current_level(int32_t application) {
  const Session* session = find_session(application);
  return session ? session->level : 0;
}

std::string current_login(int32_t application) {
  const std::optional<OperatorRecord> user = session_operator(application);
  return user ? store_scramble(field_text(user->login)) : std::string();
}

std::string current_name(int32_t application) {
  const std::optional<OperatorRecord> user = session_operator(application);
  return user ? name_text(*user) : std::string();
}

}  // namespace warden
