// The "Change User Password" window, behind WD_CHANGEPASSWORD.
//
// The window moves through three states: the old password awaited, the new
// password awaited, and ready (the two new entries agreed, OK enabled). The
// record is written from a fresh read at OK, under the store's change
// detection, so a change another station made meanwhile is neither lost nor
// overwritten with a password nobody verified.
#include "login/change_password.h"

#include <cstring>

#include "access/audit.h"
#include "common/text.h"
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

enum : int {
  kOkButton = 1,
  kOldPrompt = 2,
  kOldEntry = 3,
  kLogoRegion = 4,
  kCancelButton = 5,
  kNewPrompt = 7,
  kNewEntry = 8,
  kAgainEntry = 10,
};

enum class State { AwaitingOld, AwaitingNew, Ready };

// The user's record as it was when his old password was verified.
struct Verified {
  OperatorRecord record;
  store::Position token;
};

void say(const char* text, ui::Icon icon = ui::Icon::Exclamation) {
  ui::message_box({"Security", text, icon, ui::kButtonOk, ui::kButtonOk});
}

// Reads the session user's record and checks the old password against it,
// exactly. Costs one verification whatever is missing.
bool verify_old_password(int32_t application, const std::string& typed, Verified& verified)
    REQUIRES(library_mutex) {
  const Session* session = find_session(application);
  if (!session || !read_operator(session->operator_number, verified.record)) {
    spend_password_verification(typed);
    return false;
  }
  verified.token = store::position(operators_table.handle);
  return verify_password(typed, verified.record.password, /*ignore_case=*/false);
}

enum class Written { Stored, Failed, ChangedElsewhere };

// Stores the verifiers of `password` in the verified user's record, read
// afresh and watched so that nothing can come between the check and the put.
Written store_new_password(const Verified& verified, const std::string& password) REQUIRES(library_mutex) {
  char verifiers[kPasswordWidth];
  if (!make_password_verifiers(password, verifiers)) {
    say("The new password could not be stored.");
    return Written::Failed;
  }
  OperatorRecord current;
  if (store::reget(operators_table.handle, verified.token, &current) != 0) {
    ui::show_standard_warning(31, "Put", "wd_operators");
    return Written::Failed;
  }
  // With the last error 0 the warning says the record was changed elsewhere.
  if (current.number != verified.record.number ||
      std::memcmp(current.password, verified.record.password, kPasswordWidth) != 0) {
    ui::show_standard_warning(15);
    return Written::ChangedElsewhere;
  }
  std::memcpy(current.password, verifiers, kPasswordWidth);
  const int32_t code = store::put(operators_table.handle, &current);
  if (code == store::kRecordChanged) {
    ui::show_standard_warning(15);
    return Written::ChangedElsewhere;
  }
  if (code != 0) {
    ui::show_standard_warning(31, "Put", "wd_operators");
    return Written::Failed;
  }
  return Written::Stored;
}

void await_old_password(ui::Window& window) {
  window.set_text(kOldEntry, "");
  window.set_text(kNewEntry, "");
  window.set_text(kAgainEntry, "");
  window.enable(kOldPrompt, kOldEntry);
  window.disable(kNewPrompt, kAgainEntry);
  window.disable(kOkButton);
  window.display();
  window.focus(kOldEntry);
}

}  // namespace

ui::WindowDef change_password_window_definition() {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "Change User Password";
  def.width = 214;
  def.height = 101;
  def.font = ui::parts::own_font();
  def.controls = {button("OK", 51, 77, Role::Default),
                  prompt("Old password", 47, 7),
                  entry(115, 7, kPasswordLength, ui::Picture::Password),
                  logo_region(197, 85),
                  button("Cancel", 116, 77, Role::Cancel),
                  logo(196, 85),
                  prompt("New password", 44, 31),
                  entry(115, 30, kPasswordLength, ui::Picture::Password),
                  prompt("New password again", 24, 55),
                  entry(115, 53, kPasswordLength, ui::Picture::Password)};
  return def;
}

int32_t run_change_password(int32_t application) {
  // Builds the table names when the host calls before any login.
  set_file_names();
  ui::TableUse operators(operators_table);
  if (!operators.opened()) return ui::kResponseCancelled;
  ui::Window window(change_password_window_definition());
  ui::open_library_window(window, kLogoRegion);
  window.disable(kNewPrompt, kAgainEntry);
  window.disable(kOkButton);
  if (audit.use) audit_log(application, 0, kActionUsed, "wd_ChangePassword");

  State state = State::AwaitingOld;
  Verified verified{};
  while (auto event = window.accept()) {
    if (ui::answer_opening(window, *event, kOldEntry)) continue;
    switch (event->kind) {
      case ui::EventKind::CloseRequest:
      case ui::EventKind::CloseDown:
        window.close();
        break;
      case ui::EventKind::Accepted:
        // A control the state keeps disabled cannot be the person's doing.
        switch (event->control) {
          case kLogoRegion:
            ui::show_about();
            break;
          case kCancelButton:
            window.close();
            break;
          case kOldEntry:
            if (state != State::AwaitingOld) break;
            if (verify_old_password(application, window.text(kOldEntry), verified)) {
              window.enable(kNewPrompt, kAgainEntry);
              window.disable(kOldPrompt, kOldEntry);
              window.focus(kNewEntry);
              state = State::AwaitingNew;
            } else {
              say("Incorrect Old Password");
              window.focus(kOldEntry);
            }
            break;
          case kNewEntry:
            if (state == State::AwaitingOld) break;
            window.disable(kOkButton);
            state = State::AwaitingNew;
            break;
          case kAgainEntry:
            if (state == State::AwaitingOld) break;
            if (same_password(window.text(kNewEntry), window.text(kAgainEntry))) {
              window.enable(kOkButton);
              window.focus(kOkButton);
              state = State::Ready;
            } else {
              say("New passwords must match.  Please try again.");
              window.set_text(kNewEntry, "");
              window.set_text(kAgainEntry, "");
              window.display();
              window.focus(kNewEntry);
              window.disable(kOkButton);
              state = State::AwaitingNew;
            }
            break;
          case kOkButton:
            if (state != State::Ready) break;
            if (blank_password(window.text(kNewEntry))) {
              say("Password cannot be blank", ui::Icon::None);
              window.focus(kNewEntry);
              break;
            }
            switch (store_new_password(verified, window.text(kNewEntry))) {
              case Written::Stored:
                window.close();
                break;
              case Written::ChangedElsewhere:
                await_old_password(window);
                state = State::AwaitingOld;
                break;
              case Written::Failed:
                break;
            }
            break;
          default:
            break;
        }
        break;
      default:
        break;
    }
  }
  return ui::kResponseCancelled;
}

}  // namespace warden
