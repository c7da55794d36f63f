// The demo's login session: the result of the library's login, the
// application number every later call needs, the questions about the user,
// the rights of a program area, the audit switches and the logout.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace demo {

inline constexpr int32_t kEveryRight = 2147483647;

enum class LoginOutcome { refused, logged_in, no_users_yet };

class DemoSession {
 public:
  // Logs in through the library's "User Login" window.
  DemoSession(std::string_view application_name, int32_t options);
  // Ends the session the way the window's Exit does.
  ~DemoSession();
  DemoSession(const DemoSession&) = delete;
  DemoSession& operator=(const DemoSession&) = delete;

  LoginOutcome outcome() const { return outcome_; }
  int32_t application() const { return application_; }
  const std::string& application_name() const { return application_name_; }

  // Display forms: trailing blanks trimmed, the level as its word.
  std::string user_name() const;
  std::string user_login() const;
  int32_t level() const;
  std::string level_word() const;
  int32_t workgroup() const;

  int32_t rights(std::string_view area, bool supervisors_only = false) const;

  // Audit switches; each one turned on is turned off once, at the latest at
  // the end of the session.
  void log_refusals(bool on);
  void log_uses(bool on);
  bool logging_refusals() const { return refusals_on_; }
  bool logging_uses() const { return uses_on_; }

  // Switches auditing off and logs out; later calls do nothing.
  void end();

 private:
  std::string application_name_;
  LoginOutcome outcome_ = LoginOutcome::refused;
  int32_t application_ = 0;
  bool refusals_on_ = false;
  bool uses_on_ = false;
  bool ended_ = false;
};

std::string trimmed(std::string text);
const char* level_word(int32_t level);

}  // namespace demo
