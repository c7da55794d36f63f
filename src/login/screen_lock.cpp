// The screen lock's two windows, behind WD_LOCKSCREEN.
//
// Both windows stay on top of every other window of the host while the lock
// lasts; the black one is never waited on, so it takes no input. The lock
// checks the typed password against the session user's verifiers, read
// afresh at every OK, so a password changed at another station counts.
#include "login/screen_lock.h"

#include "platform/platform.h"
#include "login/login.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "ui/warnings.h"
#include "ui/window_parts.h"
#include "store/passwords.h"
#include "store/security_tables.h"
#include "ui/about.h"
#include "ui/default_font.h"
#include "ui/library_window.h"
#include "ui/open_table.h"
#include "ui/window_request.h"

namespace warden {
namespace {

enum : int { kLogoRegion = 1, kCurrentLogin = 3, kPasswordEntry = 5, kOkButton = 6 };

constexpr int kBlackWidth = 3000, kBlackHeight = 1500;
constexpr int32_t kBlack = 0;

// The session user's login code in plain text; blank without one.
std::string current_login(int32_t application) REQUIRES(library_mutex) {
  const Session* session = find_session(application);
  OperatorRecord user;
  if (!session || !read_operator(session->operator_number, user)) return {};
  return plain_login(user);
}

// True when `typed` is the session user's password. Costs one verification
// whatever is missing, and nobody's password fits a session without a user.
bool is_session_users_password(int32_t application, const std::string& typed) REQUIRES(library_mutex) {
  const Session* session = find_session(application);
  OperatorRecord user;
  if (!session || !read_operator(session->operator_number, user)) {
    spend_password_verification(typed);
    return false;
  }
  return verify_password(typed, user.password, session->options & kIgnorePasswordCase);
}

}  // namespace

ui::WindowDef black_window_definition() {
  ui::WindowDef def;
  def.width = kBlackWidth;
  def.height = kBlackHeight;
  def.centred = false;
  def.full_screen = true;
  def.background = kBlack;
  def.always_on_top = true;
  ui::ControlDef box = ui::parts::control(ui::ControlKind::Box, "", 0, 0, kBlackWidth, kBlackHeight);
  box.fill_colour = kBlack;
  def.controls = {box};
  return def;
}

ui::WindowDef screen_lock_window_definition() {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "User Screen Lock";
  def.width = 145;
  def.height = 67;
  def.font = ui::parts::own_font();
  // Above the black window, which is itself above the host's windows.
  def.always_on_top = true;
  def.controls = {logo_region(127, 51),
                  prompt("Current Login", 13, 7),
                  prompt("", 77, 7),
                  prompt("Password", 23, 19),
                  entry(77, 19, kPasswordLength, ui::Picture::Password),
                  button("OK", 49, 45, Role::Default),
                  logo(127, 51)};
  return def;
}

int32_t run_screen_lock(int32_t application) {
  // Builds the table names when the host calls before any login.
  set_file_names();
  ui::TableUse operators(operators_table);
  ui::Window black(black_window_definition());
  black.open();

  ui::Window lock(screen_lock_window_definition());
  lock.set_text(kCurrentLogin, current_login(application));
  ui::open_library_window(lock, kLogoRegion);
  lock.register_key(ui::Key::Escape);
  lock.set_timer(kLockMoveInterval);

  bool lifted = false;
  bool last_key_was_escape = false;
  while (auto event = lock.accept()) {
    if (ui::answer_opening(lock, *event, kPasswordEntry)) continue;
    switch (event->kind) {
      case ui::EventKind::Timer: {
        const int x = platform::random(kLockLowestX, kLockHighestX);
        const int y = platform::random(kLockLowestY, kLockHighestY);
        lock.set_position(x, y);
        lock.display();
        break;
      }
      case ui::EventKind::AlertKey:
        last_key_was_escape = event->key == ui::Key::Escape;
        break;
      case ui::EventKind::CloseRequest:
        break;  // the person cannot close the lock
      case ui::EventKind::CloseDown:
        if (!last_key_was_escape) lock.close();
        break;
      case ui::EventKind::Accepted:
        last_key_was_escape = false;
        if (event->control == kLogoRegion) ui::show_about();
        if (event->control != kOkButton) break;
        if (is_session_users_password(application, lock.text(kPasswordEntry))) {
          lifted = true;
          lock.close();
          break;
        }
        ui::show_security_message("Invalid Password");
        lock.set_text(kPasswordEntry, "");
        lock.display();
        lock.focus(kPasswordEntry);
        break;
      default:
        break;
    }
  }
  black.close();
  return lifted ? ui::kResponseCompleted : ui::kResponseCancelled;
}

}  // namespace warden
