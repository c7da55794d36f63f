// The questions about the current user; see queries.h. The login and name
// searches take a use of the Operators table themselves, so they answer
// between windows too.
#include "session/queries.h"

#include <string>

#include "common/text.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "store/scramble.h"
#include "store/security_tables.h"

namespace warden {
namespace {

// Finds the session operator, leaving the record in `ope`. False when there
// is no session, no such user or no table.
bool find_session_operator(int32_t application) REQUIRES(library_mutex) {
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

int32_t current_level(int32_t application) {
  const Session* session = find_session(application);
  return session ? session->level : 0;
}

std::string current_login(int32_t application) {
  return find_session_operator(application) ? store_scramble(field_text(ope.login)) : std::string();
}

std::string current_name(int32_t application) {
  return find_session_operator(application) ? current_name_text() : std::string();
}

}  // namespace warden
