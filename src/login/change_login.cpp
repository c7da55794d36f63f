// The "Change User Login" window, behind WD_CHANGELOGIN.
//
// As at the login, the typed password is checked against the stored
// verifiers, and a login code that matches nobody costs the same
// verification as one that matches.
#include "login/change_login.h"

#include "access/access.h"
#include "login/login.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "ui/window_parts.h"
#include "store/passwords.h"
#include "store/security_tables.h"
#include "ui/about.h"
#include "ui/default_font.h"
#include "ui/library_window.h"
#include "ui/open_table.h"
#include "ui/warnings.h"
#include "ui/window_request.h"

namespace warden {
namespace {

enum : int { kLogoRegion = 1, kLoginEntry = 3, kPasswordEntry = 5, kOkButton = 6 };

// The level the typed login and password give in the application: -1 when
// they match no user. Without a session the application has nobody logged
// in, so every user counts as No Access there (and no level record is made).
int32_t level_of_typed_user(int32_t application, const ui::Window& window, OperatorRecord& user)
    REQUIRES(library_mutex) {
  const Session* session = find_session(application);
  const bool ignore_case = session && (session->options & kIgnorePasswordCase);
  if (!find_user_by_credentials(window.text(kLoginEntry), window.text(kPasswordEntry), ignore_case, user))
    return -1;
  if (!session) return kNoAccess;
  return level_of_user(application, user);
}

void start_again(ui::Window& window) {
  window.set_text(kPasswordEntry, "");
  window.set_text(kLoginEntry, "");
  window.display();
  window.focus(kLoginEntry);
}

}  // namespace

ui::WindowDef change_login_window_definition() {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "Change User Login";
  def.width = 160;
  def.height = 77;
  def.font = ui::parts::own_font();
  def.controls = {logo_region(141, 61),
                  prompt("Login", 38, 11),
                  field_entry(80, 11, kLoginWidth),
                  prompt("Password", 23, 34),
                  entry(80, 32, kPasswordLength, ui::Picture::Password),
                  button("OK", 57, 56, Role::Default),
                  logo(141, 61)};
  return def;
}

int32_t run_change_login(int32_t application) {
  // Builds the table names when the host calls before any login.
  set_file_names();
  ui::TableUse operators(operators_table);
  if (!operators.opened()) return ui::kResponseCancelled;
  ui::Window window(change_login_window_definition());
  ui::open_library_window(window, kLogoRegion);
  bool switched = false;
  while (auto event = window.accept()) {
    if (ui::answer_opening(window, *event, kLoginEntry)) continue;
    switch (event->kind) {
      case ui::EventKind::CloseRequest:
      case ui::EventKind::CloseDown:
        window.close();
        break;
      case ui::EventKind::Accepted:
        if (event->control == kLogoRegion) ui::show_about();
        if (event->control != kOkButton) break;
        // A login that is no text names nobody the window may switch to,
        // whatever the file holds; the box says why, unlike "Invalid Login".
        if (!ui::typed_text_is_text(window.text(kLoginEntry), "Login")) {
          start_again(window);
          break;
        }
        {
          OperatorRecord user;
          const int32_t level = level_of_typed_user(application, window, user);
          if (level < 0) {
            ui::show_security_message("Invalid Login");
            start_again(window);
          } else if (level == kNoAccess) {
            ui::show_security_message("You do not have access to this program area.");
            start_again(window);
          } else if (Session* session = find_session(application)) {
            session->operator_number = user.number;
            session->level = level;
            session->login = plain_login(user);
            switched = true;
            window.close();
          }
        }
        break;
      default:
        break;
    }
  }
  return switched ? ui::kResponseCompleted : ui::kResponseCancelled;
}

}  // namespace warden
