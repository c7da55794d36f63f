// The C interface: every function of warden.h, and nothing else.
//
// Each one takes the library lock, applies the rules of warden.h for calls
// that meet another call still running and for windows where none can be
// shown, converts its arguments, calls the system's own code and stops
// every exception there, so no failure crosses into a C host.
//
// A call refused by these rules, or a login that cannot run, changes
// nothing and says why on standard error in the exported function's name.
// A function that answers for an application's session first brings the
// session up to what the data file holds (its user's level, or his
// deletion, made anywhere).
//
// Another call is still running when a host's own event handler calls in
// from a window's nested event loop, or another thread calls while a window
// waits for the person (the window gives up the lock meanwhile). Such a call
// either shows no window, working on records of its own and moving no table
// position the running call keeps (see store/security_tables.h), or is
// refused.
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "access/access.h"
#include "access/allowed.h"
#include "common/build_variant.h"
#include "common/c_text.h"
#include "common/library_lock.h"
#include "login/change_login.h"
#include "login/change_password.h"
#include "login/login.h"
#include "session/queries.h"
#include "login/screen_lock.h"
#include "access/session_refresh.h"
#include "session/sessions.h"
#include "access/set_access.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "ui/default_font.h"
#include "ui/toolkit.h"
#include "users/operator_browse.h"
#include "warden/warden.h"

namespace warden {

// warden.h's constants are the ones the library acts on.
static_assert(WD_LOGIN_RUN_WITHOUT_USERS == (kRunWithoutUsers & 1) && (kRunWithoutUsers & ~1) == 4);
static_assert(WD_LOGIN_IGNORE_PASSWORD_CASE == kIgnorePasswordCase);
static_assert(WD_LOGIN_THREE_ATTEMPTS == kThreeAttempts);
static_assert(WD_AUDIT_CHECKS_ON == kAuditChecksOn && WD_AUDIT_CHECKS_OFF == kAuditChecksOff);
static_assert(WD_AUDIT_USE_ON == kAuditUseOn && WD_AUDIT_USE_OFF == kAuditUseOff);

namespace {

enum class Kind {
  NoWindow,  // shows no window, though it may write (an area registered, access
             // copied, the audit trail opened); runs inside another call too
  Login,     // may show windows; refused inside another call
  Window,    // always shows a window; refused inside another call or where none can be shown
  Session,   // ends what a running window relies on; refused inside another call
};

// Exported calls begun and not yet ended; read and written under the lock.
int calls_running GUARDED_BY(library_mutex) = 0;

void say(const char* function, const std::string& what) {
  std::fprintf(stderr, "Warden: %s %s\n", function, what.c_str());
}

// Counts a call in while it runs, and out on every way out.
class CallScope {
 public:
  CallScope() REQUIRES(library_mutex) { ++calls_running; }
  ~CallScope() REQUIRES(library_mutex) { --calls_running; }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;
};

// Runs `body` as the exported `function`; `refused` is the answer when the
// rules refuse the call or it fails.
template <typename Result, typename Body>
Result call(const char* function, Kind kind, Result refused, Body&& body) {
  LibraryLock lock;
  const bool nested = calls_running > 0;
  if (nested && kind != Kind::NoWindow) {
    say(function, "was refused: another Warden call is still running (a Warden window is open).");
    return refused;
  }
  if (kind == Kind::Window) {
    std::string why;
    if (!ui::backend().can_show_windows(why)) {
      say(function, "shows no window: " + why + ".");
      return refused;
    }
  }
  CallScope scope;
  CallFrame frame;
  // A call without a window answers within one lock timeout, however many
  // statements it takes; a window's work waits per step, since the person
  // sets the pace.
  std::optional<store::CallDeadline> deadline;
  if (kind == Kind::NoWindow) deadline.emplace();
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      return refused;
    } else {
      return body();
    }
  } catch (const ui::Halted&) {
    throw;  // a halt that must not end the program (the headless toolkit) is the caller's
  } catch (const std::exception& failure) {
    say(function, std::string("failed: ") + failure.what());
  } catch (...) {
    say(function, "failed.");
  }
  return refused;
}

// A login that could not run changed nothing; its line names the function.
int32_t login_call(const char* function, std::string_view name, int32_t options) REQUIRES(library_mutex) {
  std::string refusal;
  const int32_t result = run_login(name, options, refusal);
  if (!refusal.empty()) say(function, refusal);
  return result;
}

struct Nothing {};

template <typename Body>
void call_void(const char* function, Kind kind, Body&& body) {
  call(function, kind, Nothing{}, [&]() REQUIRES(library_mutex) {
    body();
    return Nothing{};
  });
}

}  // namespace
}  // namespace warden

using warden::Kind;
using warden::library_mutex;

extern "C" {

WD_API int32_t WD_WARDENVERSION(void) { return warden::warden_version; }

WD_API int32_t WD_LOGINOPT(const char* name, int32_t length, int32_t options) {
  return warden::call("WD_LOGINOPT", Kind::Login, 0,
                      [&]() REQUIRES(library_mutex) {
                        return warden::login_call("WD_LOGINOPT", warden::argument_text(name, length), options);
                      });
}

WD_API int32_t WD_LOGIN(const char* /*text*/, int32_t /*length*/) {
  return warden::call("WD_LOGIN", Kind::Login, 0,
                      []() REQUIRES(library_mutex) { return warden::login_call("WD_LOGIN", "0", 0); });
}

WD_API int32_t WD_APPLICATIONNUMBER(const char* name, int32_t length) {
  return warden::call("WD_APPLICATIONNUMBER", Kind::NoWindow, 0, [&]() REQUIRES(library_mutex) {
    return warden::registered_number(warden::argument_text(name, length));
  });
}

WD_API int32_t WD_LOGOUT(int32_t application) {
  return warden::call("WD_LOGOUT", Kind::Session, -1,
                      [&]() REQUIRES(library_mutex) { return warden::remove_session(application) ? 0 : 1; });
}

WD_API int32_t WD_CURRENTLEVEL(int32_t application) {
  return warden::call("WD_CURRENTLEVEL", Kind::NoWindow, 0, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    return warden::current_level(application);
  });
}

WD_API int32_t WD_CURRENTLOGIN(int32_t application, char* out, int32_t capacity) {
  return warden::call("WD_CURRENTLOGIN", Kind::NoWindow, warden::copy_result({}, out, capacity),
                      [&]() REQUIRES(library_mutex) {
                        warden::refresh_session(application);
                        return warden::copy_result(warden::current_login(application), out, capacity);
                      });
}

WD_API int32_t WD_CURRENTNAME(int32_t application, char* out, int32_t capacity) {
  return warden::call("WD_CURRENTNAME", Kind::NoWindow, warden::copy_result({}, out, capacity),
                      [&]() REQUIRES(library_mutex) {
                        warden::refresh_session(application);
                        return warden::copy_result(warden::current_name(application), out, capacity);
                      });
}

WD_API int32_t WD_ALLOWED(int32_t application, const char* area, int32_t length, int32_t options) {
  return warden::call("WD_ALLOWED", Kind::NoWindow, 0, [&]() REQUIRES(library_mutex) {
    const warden::store::ChangeStamp now = warden::refresh_session(application);
    return warden::check_allowed(application, warden::argument_text(area, length), options, now);
  });
}

WD_API void WD_SECURITY(int32_t /*application*/, int32_t code) {
  warden::call_void("WD_SECURITY", Kind::NoWindow,
                    [&]() REQUIRES(library_mutex) { warden::set_audit_switch(code); });
}

WD_API int32_t WD_CURRENTWORKGROUP(int32_t application) {
  return warden::call("WD_CURRENTWORKGROUP", Kind::NoWindow, 0, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    return warden::current_workgroup(application);
  });
}

WD_API void WD_COPYACCESS(int32_t application, int32_t target, int32_t source) {
  warden::call_void("WD_COPYACCESS", Kind::NoWindow, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    const std::string refusal = warden::copy_refusal(application, target, source);
    if (refusal.empty())
      warden::copy_access_records(application, target, source);
    else
      warden::say("WD_COPYACCESS", refusal);
  });
}

WD_API void WD_CHANGELOGIN(int32_t application) {
  warden::call_void("WD_CHANGELOGIN", Kind::Window, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    warden::run_change_login(application);
  });
}

WD_API void WD_CHANGEPASSWORD(int32_t application) {
  warden::call_void("WD_CHANGEPASSWORD", Kind::Window, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    warden::run_change_password(application);
  });
}

WD_API void WD_LOCKSCREEN(int32_t application) {
  warden::call_void("WD_LOCKSCREEN", Kind::Window, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    warden::run_screen_lock(application);
  });
}

WD_API void WD_OPERATORBROWSE(int32_t application) {
  warden::call_void("WD_OPERATORBROWSE", Kind::Window, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    warden::run_operator_browse(application);
  });
}

WD_API void WD_SETACCESS(int32_t application, const char* area, int32_t area_length,
                         const char* titles, int32_t titles_length) {
  warden::call_void("WD_SETACCESS", Kind::Window, [&]() REQUIRES(library_mutex) {
    warden::refresh_session(application);
    warden::run_set_access(application, warden::argument_text(area, area_length),
                           warden::argument_text(titles, titles_length));
  });
}

WD_API void WD_SETDEFAULTFONT(const char* typeface, int32_t length, int32_t size, int32_t colour,
                              int32_t style, int32_t given) {
  // Nothing given: the person chooses in the font dialog.
  const Kind kind = given == 0 ? Kind::Window : Kind::NoWindow;
  warden::call_void("WD_SETDEFAULTFONT", kind, [&]() REQUIRES(library_mutex) {
    warden::ui::set_default_font(warden::argument_text(typeface, length), size, colour, style, given);
  });
}

WD_API int32_t WD_CRYPT(const char* text, int32_t length, char* out, int32_t capacity) {
  return warden::call("WD_CRYPT", Kind::NoWindow, warden::copy_result({}, out, capacity),
                      [&]() REQUIRES(library_mutex) {
                        const std::string scrambled = warden::export_scramble(warden::argument_text(text, length));
                        return warden::copy_result(scrambled, out, capacity);
                      });
}

}  // extern "C"
