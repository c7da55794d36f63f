// The login window and the login procedure behind WD_LOGINOPT and WD_LOGIN.
//
// Passwords are checked against the stored verifiers: the typed password
// stays in the window's memory until OK checks it, and a login code that
// matches nobody costs the same verification as one that matches.
#include "login/login.h"

#include <string>
#include <utility>
#include <vector>

#include "access/access.h"
#include "common/text.h"
#include "login/bootstrap.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "store/passwords.h"
#include "session/registration.h"
#include "store/security_tables.h"
#include "ui/about.h"
#include "ui/default_font.h"
#include "ui/library_window.h"
#include "ui/open_table.h"
#include "ui/toolkit.h"
#include "ui/window_parts.h"
#include "ui/warnings.h"

namespace warden {
namespace {

enum : int { kLogoRegion = 1, kLoginEntry = 3, kPasswordEntry = 5, kOkButton = 6, kCancelButton = 7 };

}  // namespace

ui::WindowDef login_window_definition() {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "User Login";
  def.width = 154;
  def.height = 86;
  def.font = ui::parts::own_font();
  def.controls = {logo_region(136, 70),
                  prompt("Login", 34, 12),
                  field_entry(78, 11, kLoginWidth),
                  prompt("Password", 19, 31),
                  entry(78, 29, kPasswordLength, ui::Picture::Password),
                  button("OK", 22, 62, Role::Default),
                  button("Cancel", 84, 62, Role::Cancel),
                  logo(135, 70)};
  return def;
}

namespace {

// One operator's level as the count takes it. With `may_write` a missing
// level record is made, as read_access() makes it; without, nothing is
// written: `missing` is set instead, and the count must be made again in a
// write batch. Number 0 stands for the session's user and reads no record.
int32_t level_for_count(int32_t application, int32_t number, bool may_write, int32_t& level, bool& missing)
    REQUIRES(library_mutex) {
  if (may_write || number == 0) return read_access(application, number, kLevelHash, level);
  AccessRecord record{static_cast<int16_t>(application), static_cast<int16_t>(number), kLevelHash, 0};
  const int32_t code = store::get(access_table.handle, kAccKey, &record);
  level = code == 0 ? record.access : kNoAccess;
  if (code != store::kRecordNotFound) return code;
  missing = true;
  return 0;
}

// One operator at a time, as read_access() answers each.
int32_t count_one_by_one(int32_t application, bool may_write, int32_t& users, bool& missing)
    REQUIRES(library_mutex) {
  OperatorRecord user;
  int32_t code = store::set_start(operators_table.handle, store::kPhysicalOrder);
  while (code == 0 && !missing && (code = store::next(operators_table.handle, &user)) == 0) {
    int32_t level = kNoAccess;
    code = level_for_count(application, user.number, may_write, level, missing);
    if (code == 0 && level != kNoAccess) ++users;
  }
  return code == store::kRecordNotAvailable ? 0 : code;
}

// The operators whose level record in the application grants something,
// the missing records made first when `may_write` (else `missing` tells
// that one is missing, and `users` means nothing). The store counts those
// whose record exists in one pass; only the operator numbers without one
// are read one by one. Operator 0 stands for the session's user in
// read_access(), so a file that keeps a level record for number 0 is
// counted one by one.
int32_t count_level_holders(int32_t application, bool may_write, int32_t& users, bool& missing)
    REQUIRES(library_mutex) {
  users = 0;
  missing = false;
  AccessRecord level{static_cast<int16_t>(application), 0, kLevelHash, 0};
  int32_t code = store::get(access_table.handle, kAccKey, &level);
  if (code == 0) return count_one_by_one(application, may_write, users, missing);
  if (code != store::kRecordNotFound) return code;
  level = AccessRecord{static_cast<int16_t>(application), 0, kLevelHash, 0};
  const store::Relation levels{kOpeNumberField, access_table.handle, kAccOperatorField, &level,
                               {kAccApplicationField, kAccHashField}};
  store::RelationCount counts;
  code = store::count_related(operators_table.handle, levels, kAccAccessField, counts);
  if (code != 0) return code;
  int64_t holders = counts.nonzero;
  std::vector<std::pair<int64_t, int64_t>> without;
  if (counts.unrelated > 0) {
    if (!may_write) {
      missing = true;
      return 0;
    }
    code = store::unrelated_values(operators_table.handle, levels, without);
  }
  for (const auto& [number, operators] : without) {
    int32_t value = kNoAccess;
    code = read_access(application, static_cast<int32_t>(number), kLevelHash, value);
    if (code != 0) break;
    if (value != kNoAccess) holders += operators;
  }
  users = static_cast<int32_t>(holders);
  return code;
}

}  // namespace

int32_t count_users_with_access(int32_t application) REQUIRES(library_mutex) {
  int32_t users = 0;
  bool missing = false;
  int32_t code = 0;
  std::string failure;
  {
    // Counting only reads while every user has his level record: it must
    // not wait for the write lock a backup or another station's write holds.
    store::ReadScope scope(access_table.handle);
    code = count_level_holders(application, false, users, missing);
    if (code != 0) failure = ui::store_failure_text();
  }
  if (code == 0 && !missing) return users;
  if (code == 0) {
    // One transaction: a first login over many users adds their level
    // records in one commit.
    store::Batch batch(access_table.handle);
    code = batch.active() ? count_level_holders(application, true, users, missing) : store::error_code();
    if (code == 0) code = batch.commit();
    if (code == 0) return users;
    failure = ui::store_failure_text();
    batch.commit();
  }
  // A count that missed users could offer the first-user window to a file
  // that has a Supervisor.
  ui::show_security_message("Unable to read the users' access : " + failure);
  return -1;
}

namespace {

// Runs the User Login window; true when a user with access logged in.
bool login_dialogue(ui::Window& window, Session& session) REQUIRES(library_mutex) {
  uint8_t attempts = 0;
  bool logged_in = false;
  OperatorRecord user;
  store::clear(kOperatorsTable, &user);
  ui::open_library_window(window, kLogoRegion);
  while (auto event = window.accept()) {
    if (ui::answer_opening(window, *event, kLoginEntry)) continue;
    switch (event->kind) {
      case ui::EventKind::CloseRequest:
      case ui::EventKind::CloseDown:
        window.close();
        break;
      case ui::EventKind::Accepted:
        if (event->control == kLogoRegion) ui::show_about();
        if (event->control == kCancelButton) window.close();
        if (event->control != kOkButton) break;
        {
          ++attempts;
          if (!find_user_by_credentials(window.text(kLoginEntry), window.text(kPasswordEntry),
                                        session.options & kIgnorePasswordCase, user)) {
            ui::show_security_message("Invalid Login");
            if ((session.options & kThreeAttempts) && attempts >= 3) {
              window.close();
              break;
            }
            window.set_text(kPasswordEntry, "");
            window.set_text(kLoginEntry, "");
            window.display();
            window.focus(kLoginEntry);
            break;
          }
          const int32_t level = level_of_user(session.application, user);
          if (level != kNoAccess) {
            session.operator_number = user.number;
            session.level = level;
            session.login = plain_login(user);
            logged_in = true;
          }
          window.close();
        }
        break;
      default:
        break;
    }
  }
  return logged_in;
}

}  // namespace

int32_t run_login(std::string_view application_name, int32_t options, std::string& refusal) {
  refusal.clear();
  // Refusals come before anything changes: no name registered, no session
  // ended.
  if (clip(application_name).empty()) {
    refusal = "was refused: the application's name is empty (an application is registered under its name).";
    return 0;
  }
  std::string no_window;
  const bool windows = ui::backend().can_show_windows(no_window);
  // Only a run without users (options 1 or 4) can end without a window.
  if (!windows && !(options & kRunWithoutUsers)) {
    refusal = "shows no window: " + no_window + ".";
    return 0;
  }
  set_file_names();
  ui::show_settings_problems();
  const int32_t application = register_application(application_name);
  // Registration showed why; no session is made for a number not stored.
  if (application == 0) return 0;
  ui::TableUse operators(operators_table);
  ui::Window window(login_window_definition());

  // The earlier user is logged out whatever the outcome. The Supervisor in
  // his place is the login's own, for its count and its first-user windows:
  // nothing outside the login sees it unless it is published below.
  const Session nobody{application, 0, kNoAccess, options, ""};
  if (windows) remove_session(application);
  PendingSession pending(Session{application, 0, kSupervisor, options, ""});
  const auto fails = [&]() REQUIRES(library_mutex) {
    put_session(nobody);
    return 0;
  };
  // A failed open is tried again at the next use (its use is counted), and
  // the count below could only say the table is not open: say why now.
  if (open_or_create(access_table) != 0) {
    ui::show_security_message("Unable to read the users' access : " + ui::store_failure_text());
    return fails();
  }

  const int32_t users = count_users_with_access(application);
  if (users < 0) return fails();
  if (users == 0 && (options & kRunWithoutUsers)) {
    // Nobody has access yet: the application runs with Supervisor rights.
    pending.publish();
    return kNoUsersYet;
  }
  if (!windows) {
    // Users need the login window: the earlier session stays as it was.
    refusal = "shows no window: " + no_window + ".";
    return 0;
  }
  if (users == 0 && run_first_user_bootstrap(application) == 0) return fails();
  Session& session = pending.session();
  if (!login_dialogue(window, session)) return fails();
  pending.publish();
  return application;
}

int32_t run_login(std::string_view application_name, int32_t options) {
  std::string refusal;
  return run_login(application_name, options, refusal);
}

}  // namespace warden
