// Warden for C++ hosts: a thin header-only layer over warden.h that takes
// std::string_view and gives std::string. Nothing here holds state.
#pragma once

#include <string>
#include <string_view>

#include "warden/warden.h"

namespace warden {

namespace detail {
// Calls a text-returning function twice at most: once into a stack buffer,
// again with a buffer of the exact size when the result did not fit.
template <typename Call>
std::string text_result(Call call) {
  char small[300];
  int32_t length = call(small, static_cast<int32_t>(sizeof small));
  if (length < 0) return {};
  if (length < static_cast<int32_t>(sizeof small)) return std::string(small, static_cast<size_t>(length));
  std::string big(static_cast<size_t>(length) + 1, '\0');
  call(big.data(), length + 1);
  big.resize(static_cast<size_t>(length));
  return big;
}
}  // namespace detail

inline int32_t version() { return WD_WARDENVERSION(); }

// Login options for login(), to be combined with |: warden.h's WD_LOGIN_*.
namespace login_options {
inline constexpr int32_t run_without_users = WD_LOGIN_RUN_WITHOUT_USERS;
inline constexpr int32_t ignore_password_case = WD_LOGIN_IGNORE_PASSWORD_CASE;
inline constexpr int32_t three_attempts = WD_LOGIN_THREE_ATTEMPTS;
}  // namespace login_options

// The application number, 0 (no login) or 3 (nobody has access yet and
// run_without_users was given); see WD_LOGINOPT.
inline int32_t login(std::string_view application_name, int32_t options = 0) {
  return WD_LOGINOPT(application_name.data(), static_cast<int32_t>(application_name.size()), options);
}

// The number `application_name` was registered under by a login in this
// process, or 0; what a host uses after login() answered 3.
inline int32_t application_number(std::string_view application_name) {
  return WD_APPLICATIONNUMBER(application_name.data(), static_cast<int32_t>(application_name.size()));
}

// The rights of the session user in a program area; see WD_ALLOWED.
inline int32_t allowed(int32_t application, std::string_view area, bool supervisors_only = false) {
  return WD_ALLOWED(application, area.data(), static_cast<int32_t>(area.size()), supervisors_only ? 1 : 0);
}

// Audit switches for security(), warden.h's WD_AUDIT_*; each "on" is
// paired with one "off".
namespace audit_codes {
inline constexpr int32_t checks_on = WD_AUDIT_CHECKS_ON;  // log refusals and changes of rights
inline constexpr int32_t checks_off = WD_AUDIT_CHECKS_OFF;
inline constexpr int32_t use_on = WD_AUDIT_USE_ON;        // log uses of areas and windows
inline constexpr int32_t use_off = WD_AUDIT_USE_OFF;
}  // namespace audit_codes
inline void security(int32_t application, int32_t code) { WD_SECURITY(application, code); }

inline int32_t current_workgroup(int32_t application) { return WD_CURRENTWORKGROUP(application); }

inline void copy_access(int32_t application, int32_t target, int32_t source) {
  WD_COPYACCESS(application, target, source);
}

// The library's session windows; each returns when its window closes.
inline void change_login(int32_t application) { WD_CHANGELOGIN(application); }
inline void change_password(int32_t application) { WD_CHANGEPASSWORD(application); }
inline void lock_screen(int32_t application) { WD_LOCKSCREEN(application); }

// The user browse with its user form (Supervisors only).
inline void operator_browse(int32_t application) { WD_OPERATORBROWSE(application); }

// The set-access window for one program area; `titles` joined by "|".
inline void set_access(int32_t application, std::string_view area, std::string_view titles) {
  WD_SETACCESS(application, area.data(), static_cast<int32_t>(area.size()), titles.data(),
               static_cast<int32_t>(titles.size()));
}

// Sets the parts of the library's window font that are given.
struct FontParts {
  const char* typeface = nullptr;  // null: keep
  int32_t size = 0;                // 0: keep
  int32_t colour = -1;             // -1: keep
  int32_t style = -1;              // -1: keep
};
inline void set_default_font(const FontParts& font) {
  int32_t given = (font.typeface ? 1 : 0) | (font.size ? 2 : 0) | (font.colour >= 0 ? 4 : 0) |
                  (font.style >= 0 ? 8 : 0);
  if (given == 0) return;
  WD_SETDEFAULTFONT(font.typeface ? font.typeface : "", -1, font.size, font.colour, font.style, given);
}

// Lets the user choose the library's window font in a font dialog.
inline void choose_default_font() { WD_SETDEFAULTFONT(nullptr, 0, 0, 0, 0, 0); }
inline bool logout(int32_t application) { return WD_LOGOUT(application) == 0; }
inline int32_t current_level(int32_t application) { return WD_CURRENTLEVEL(application); }

inline std::string current_login(int32_t application) {
  return detail::text_result([&](char* out, int32_t n) { return WD_CURRENTLOGIN(application, out, n); });
}

inline std::string current_name(int32_t application) {
  return detail::text_result([&](char* out, int32_t n) { return WD_CURRENTNAME(application, out, n); });
}

inline std::string crypt(std::string_view text) {
  return detail::text_result([&](char* out, int32_t n) {
    return WD_CRYPT(text.data(), static_cast<int32_t>(text.size()), out, n);
  });
}

}  // namespace warden
