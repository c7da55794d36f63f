// Storage of the session table and the name cache; see sessions.h.
#include "session/sessions.h"

#include <map>
#include <optional>

#include "common/text.h"
#include "store/tables.h"

namespace warden {
namespace {

std::map<int32_t, Session> sessions;
std::map<int32_t, std::string> names;

struct RememberedName {
  int32_t application;
  std::string name;
};
std::optional<RememberedName> last_answer;

}  // namespace

Session* find_session(int32_t application) {
  auto it = sessions.find(application);
  return it == sessions.end() ? nullptr : &it->second;
}

Session& put_session(const Session& session) {
  return sessions[session.application] = session;
}

bool remove_session(int32_t application) { return sessions.erase(application) > 0; }

void remember_application_name(int32_t application, std::string_view name) {
  names.try_emplace(application, padded_text(upper(name), kNameWidth));
}

std::string app_name(int32_t application) {
  if (last_answer && last_answer->application == application) return last_answer->name;
  auto it = names.find(application);
  if (it == names.end()) return "Not Registered";
  last_answer = RememberedName{application, it->second};
  return it->second;
}

int32_t registered_number(std::string_view name) {
  const std::string wanted = padded_text(upper(name), kNameWidth);
  for (const auto& [number, known] : names)
    if (known == wanted) return number;
  return 0;
}

void reset_sessions() {
  sessions.clear();
  names.clear();
  last_answer.reset();
}

}  // namespace warden
