// The demo's login session. The one subtle point is the login's answer 3:
// it means "nobody has access yet" and is not the application's number, yet
// every later call (rights, logout) needs that number, which the library
// tells through application_number().
#include "demo_session.h"

#include "warden/warden.hpp"

namespace demo {
namespace {

constexpr int32_t kNoUsersYet = 3;

}  // namespace

std::string trimmed(std::string text) {
  const size_t end = text.find_last_not_of(' ');
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

const char* level_word(int32_t level) {
  switch (level) {
    case 3: return "Supervisor";
    case 2: return "Operator";
    case 1: return "Inquirer";
    default: return "No Access";
  }
}

DemoSession::DemoSession(std::string_view application_name, int32_t options)
    : application_name_(application_name) {
  const int32_t result = warden::login(application_name, options);
  if (result == 0) return;
  const int32_t number = warden::application_number(application_name);
  // An application registered as number 3 also answers 3 when a user logs
  // in; then its session has a user, with a login code.
  if (result == kNoUsersYet && trimmed(warden::current_login(number)).empty()) {
    outcome_ = LoginOutcome::no_users_yet;
    application_ = number;
  } else {
    outcome_ = LoginOutcome::logged_in;
    application_ = result;
  }
}

DemoSession::~DemoSession() { end(); }

std::string DemoSession::user_name() const { return trimmed(warden::current_name(application_)); }
std::string DemoSession::user_login() const { return trimmed(warden::current_login(application_)); }
int32_t DemoSession::level() const { return warden::current_level(application_); }
std::string DemoSession::level_word() const { return demo::level_word(level()); }
int32_t DemoSession::workgroup() const { return warden::current_workgroup(application_); }

int32_t DemoSession::rights(std::string_view area, bool supervisors_only) const {
  return warden::allowed(application_, area, supervisors_only);
}

void DemoSession::log_refusals(bool on) {
  if (on == refusals_on_ || ended_) return;
  warden::security(application_, on ? warden::audit_codes::checks_on : warden::audit_codes::checks_off);
  refusals_on_ = on;
}

void DemoSession::log_uses(bool on) {
  if (on == uses_on_ || ended_) return;
  warden::security(application_, on ? warden::audit_codes::use_on : warden::audit_codes::use_off);
  uses_on_ = on;
}

void DemoSession::end() {
  if (ended_ || outcome_ == LoginOutcome::refused) return;
  log_refusals(false);
  log_uses(false);
  warden::logout(application_);
  ended_ = true;
}

}  // namespace demo
