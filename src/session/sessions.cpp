// Storage of the session table and the name cache; see sessions.h.
#include "session/sessions.h"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "common/library_lock.h"
#include "common/text.h"
#include "store/tables.h"

namespace warden {
namespace {

std::map<int32_t, Session> sessions GUARDED_BY(library_mutex);
std::map<int32_t, std::string> names GUARDED_BY(library_mutex);

struct RememberedName {
  int32_t application;
  std::string name;
};
std::optional<RememberedName> last_answer GUARDED_BY(library_mutex);

// Logins under way, the latest last. A login is refused inside another
// call, so there is one at most; a list keeps the rule simple regardless.
std::vector<PendingSession*> pending GUARDED_BY(library_mutex);

// The exported calls running on this thread, the innermost one's number
// (per thread: a call from another thread while a window waits has its own).
thread_local int frame = 0;

}  // namespace

Session* find_session(int32_t application) {
  for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
    PendingSession* login = *it;
    if (login->session_.application == application && login->thread_ == std::this_thread::get_id() &&
        login->frame_ == frame)
      return &login->session_;
  }
  auto it = sessions.find(application);
  return it == sessions.end() ? nullptr : &it->second;
}

const Session* acting_session(int32_t application) {
  const Session* session = find_session(application);
  if (!session || (session->operator_number == 0 && session->level == kNoAccess)) return nullptr;
  return session;
}

CallFrame::CallFrame() { ++frame; }
CallFrame::~CallFrame() { --frame; }

PendingSession::PendingSession(const Session& session)
    : session_(session), thread_(std::this_thread::get_id()), frame_(frame) {
  pending.push_back(this);
}

PendingSession::~PendingSession() { pending.erase(std::remove(pending.begin(), pending.end(), this), pending.end()); }

void PendingSession::publish() { put_session(session_); }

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
  pending.clear();
  names.clear();
  last_answer.reset();
}

}  // namespace warden
