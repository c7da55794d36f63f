// The user form "Update Users" and run_operator_form.
//
// One call adds, changes or deletes one user of the given application. A
// new user is added in one transaction with his number, first password,
// level, initial access and work group there, or not at all; a change
// rewrites the Operators record with his level and work group, likewise in
// one transaction. Two rules keep every application
// that has users of level Operator or Inquirer administrable: its first
// user is always a Supervisor, and its last Supervisor cannot be demoted or
// deleted while such users remain.
#include "users/operator_form.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "ui/window_parts.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/about.h"
#include "ui/default_font.h"
#include "ui/library_window.h"
#include "ui/open_table.h"
#include "ui/warnings.h"
#include "ui/window_request.h"
#include "users/level_rules.h"
#include "users/levels.h"
#include "users/operator_writes.h"
#include "users/user_census.h"

namespace warden {
namespace {

// Control numbers. Each prompt comes just before its field, so that its
// mnemonic and the tab order lead there.
enum : int {
  kFirstPrompt = 1,
  kFirstEntry,
  kSurnamePrompt,
  kSurnameEntry,
  kLoginPrompt,
  kLoginEntry,
  kAlsoText,
  kPasswordText,
  kLevelBox,
  kSupervisorRadio,  // the radios follow kLevelsShown
  kOperatorRadio,
  kInquirerRadio,
  kNoAccessRadio,
  kInitialPrompt,
  kInitialList,
  kWorkgroupPrompt,
  kWorkgroupEntry,
  kOkButton,
  kCancelButton,
  kLogoRegion,
  kLogo,
  kActionText,
};

constexpr const char* kAllAccessEntry = "All Access";
constexpr const char* kNoAccessEntry = "No Access";

// One entry of the Initial Access list: the two fixed values (number 0),
// then the users whose access a new user may copy.
struct InitialEntry {
  std::string text;
  int32_t number = 0;
};

struct Form {
  explicit Form(OperatorRecord& worked_on) : user(worked_on) {}
  OperatorRecord& user;              // the user worked on, the caller's record
  int32_t request = ui::kRequestNone;
  int32_t application = 0;
  int32_t response = ui::kResponseCancelled;
  bool supervisor_fixed = false;
  Census census;
  std::vector<InitialEntry> initial;
  int32_t stored_level = kOperator;  // the level read (change, delete) or offered (insert)
  OperatorRecord saved{};            // the user as the form found him
};

ui::ControlDef radio(std::string text, int y) {
  ui::ControlDef c = ui::parts::control(ui::ControlKind::Radio, std::move(text), 196, y, 51, 10);
  c.option_box = kLevelBox;
  return c;
}

ui::WindowDef form_definition(const std::vector<InitialEntry>& initial) {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "Update Users";
  def.width = 262;
  def.height = 155;
  ui::ControlDef list = control(ui::ControlKind::DropList, "", 70, 73, 63, 12);
  for (const InitialEntry& e : initial) list.items.push_back(e.text);
  ui::ControlDef workgroup = entry(70, 96, kWorkgroupDigits, ui::Picture::Number);
  def.controls = {prompt("&First Name", 12, 10),
                  field_entry(70, 10, kFirstNameWidth),
                  prompt("&Surname", 12, 31),
                  field_entry(70, 31, kSurnameWidth),
                  prompt("&Login ", 13, 52),
                  field_entry(70, 52, kLoginWidth),
                  prompt("This is also the", 122, 50),
                  prompt("first password.", 122, 61),
                  control(ui::ControlKind::OptionBox, compatibility_build ? "L&evel" : "Level", 192, 10, 67, 62),
                  radio("Supervisor ", 21),
                  radio("Operator", 33),
                  radio("Inquirer", 45),
                  radio("No Access", 57),
                  prompt(compatibility_build ? "&Initial Access" : "Initial Access", 12, 73),
                  list,
                  prompt(compatibility_build ? "&Work Group" : "&Workgroup", 12, 96),
                  workgroup,
                  button("OK", 71, 119, Role::Default),
                  button("Cancel", 145, 119, Role::Cancel),
                  logo_region(244, 139),
                  logo(244, 139),
                  control(ui::ControlKind::Prompt, "", 49, 139, 164, 10)};
  return def;
}

// ---- the Level box

int radio_of(int32_t level) {
  for (size_t i = 0; i < kLevelsShown.size(); ++i)
    if (kLevelsShown[i] == level) return kSupervisorRadio + static_cast<int>(i);
  return 0;
}

void choose_level(ui::Window& window, int32_t level) {
  const int chosen = radio_of(level);
  for (int r = kSupervisorRadio; r <= kNoAccessRadio; ++r) window.set_value(r, r == chosen ? 1 : 0);
  window.set_value(kLevelBox, chosen ? chosen - kSupervisorRadio + 1 : 0);
}

// The level the box shows; nothing when no radio is chosen (a stored level
// outside 0 to 3 chooses none).
std::optional<int32_t> chosen_level(const ui::Window& window) {
  const int32_t index = window.value(kLevelBox);
  if (index >= 1 && index <= static_cast<int32_t>(kLevelsShown.size())) return kLevelsShown[index - 1];
  for (int r = kSupervisorRadio; r <= kNoAccessRadio; ++r)
    if (window.value(r) == 1) return kLevelsShown[r - kSupervisorRadio];
  return std::nullopt;
}

void enable_initial_access(ui::Window& window, bool on) {
  if (on)
    window.enable(kInitialPrompt, kInitialList);
  else
    window.disable(kInitialPrompt, kInitialList);
}

// ---- the fields

// The entries bound to the user's record, taken into it.
void take_names(OperatorRecord& user, const ui::Window& window) {
  set_text_field(user.firstname, window.text(kFirstEntry));
  set_text_field(user.surname, window.text(kSurnameEntry));
}

std::string typed_login(const ui::Window& window) {
  return std::string(clip(text_prefix(window.text(kLoginEntry), kLoginWidth)));
}

// The number in the Workgroup entry (blank: 0); nothing when the entry holds
// anything else, or more than its six digits.
std::optional<int32_t> typed_workgroup(const ui::Window& window) {
  return parse_workgroup(window.text(kWorkgroupEntry));
}

// A field whose text its record field cannot keep whole is refused with a
// box saying so, and gets the focus: a name or login is never stored cut.
bool fits_its_field(ui::Window& window, int field, const char* what, int width) {
  if (fits_field(window.text(field), width)) return true;
  ui::message_box({"Too Long",
                   std::string("The ") + what + " is too long to be kept.|It may take " +
                       std::to_string(width) + " places; an accented letter takes two of them.",
                   ui::Icon::Exclamation, ui::kButtonOk, ui::kButtonOk});
  window.focus(field);
  return false;
}

const InitialEntry* chosen_initial(const Form& form, const ui::Window& window) {
  for (const InitialEntry& e : form.initial)
    if (same_text(e.text, window.text(kInitialList))) return &e;
  const int32_t index = window.value(kInitialList);
  if (index >= 1 && index <= static_cast<int32_t>(form.initial.size())) return &form.initial[index - 1];
  return nullptr;
}

// ---- start

// Makes `user` the table's current record again, watched, after the census
// read past it: from the caller's re-read when it is still his, else found
// by his name.
void watch_user_again(OperatorRecord& user, const store::Position& token) REQUIRES(library_mutex) {
  store::Table* table = operators_table.handle;
  const OperatorRecord given = user;
  if (!token.empty() && store::reget(table, token, &user) == 0 && user.number == given.number) return;
  user = given;
  OperatorRecord found = given;
  if (store::get(table, kOpeKey, &found) == 0 && store::reget(table, store::position(table), &found) == 0)
    user = found;
  else
    user = given;
}

// The starts answer false when the user count failed (its box was shown):
// the level rules cannot be kept without it, so the form does not open.
bool start_insert(Form& form) REQUIRES(library_mutex) {
  form.census = count_users(form.application, kOpeKey);
  if (form.census.failed) return false;
  form.initial = {{kAllAccessEntry, 0}, {kNoAccessEntry, 0}};
  for (const AccessTemplate& t : form.census.templates) form.initial.push_back({t.login, t.number});
  // The first user of an application is always its Supervisor.
  form.supervisor_fixed = new_user_must_be_supervisor(form.census);
  store::clear(kOperatorsTable, &form.user);
  form.stored_level = kOperator;
  return true;
}

bool start_change(Form& form) REQUIRES(library_mutex) {
  const store::Position token = store::position(operators_table.handle);
  form.census = count_users(form.application, store::kPhysicalOrder);
  if (form.census.failed) return false;
  watch_user_again(form.user, token);
  form.stored_level = get_access(form.application, form.user.number, kLevelHash);
  form.supervisor_fixed = level_fixed_at_supervisor(form.census, form.stored_level);
  return true;
}

// The last Supervisor of an application with other users is refused.
bool may_delete(Form& form) REQUIRES(library_mutex) {
  form.stored_level = get_access(form.application, form.user.number, kLevelHash);
  if (form.stored_level != kSupervisor) return true;
  form.census = count_users(form.application, store::kPhysicalOrder);
  if (form.census.failed) return false;
  if (delete_allowed(form.census, form.stored_level)) return true;
  ui::message_box({"Error", kLastSupervisorText, ui::Icon::Exclamation, ui::kButtonOk, ui::kButtonOk});
  return false;
}

// Deletes the user after "Confirm Delete"; offers to try again after a
// failure. No window is shown.
int32_t run_delete(const OperatorRecord& user) REQUIRES(library_mutex) {
  if (ui::show_standard_warning(32) != ui::kButtonOk) return ui::kResponseCancelled;
  for (;;) {
    if (delete_operator(user) == 0) return ui::kResponseCompleted;
    if (ui::show_standard_warning(18) != ui::kButtonYes) return ui::kResponseCancelled;
  }
}

// ---- the window

void open_form(Form& form, ui::Window& window) REQUIRES(library_mutex) {
  const bool insert = form.request == ui::kRequestInsert;
  window.open();
  window.set_caption("Update Users - " + std::string(clip(app_name(form.application))));
  window.set_text(kActionText, insert ? "Record will be Added" : "Record will be Changed");
  window.set_text(kFirstEntry, std::string(clip(field_text(form.user.firstname))));
  window.set_text(kSurnameEntry, std::string(clip(field_text(form.user.surname))));
  window.set_text(kLoginEntry, insert ? std::string() : plain_login(form.user));
  choose_level(window, form.supervisor_fixed ? kSupervisor : form.stored_level);
  window.set_value(kInitialList, 1);
  window.set_text(kInitialList, kAllAccessEntry);

  const std::optional<int32_t> level = chosen_level(window);
  // The only Supervisor may still give up his access when nobody else has any.
  if (!insert && level == kSupervisor && !level_change_allowed(form.census, kSupervisor, kOperator))
    window.disable(kOperatorRadio, kInquirerRadio);
  if (form.supervisor_fixed) window.disable(kLevelBox, kNoAccessRadio);
  if (!(insert && !form.supervisor_fixed)) window.hide(kInitialPrompt, kInitialList);
  if (level != kOperator) enable_initial_access(window, false);
  const int32_t workgroup = insert ? 0 : get_workgroup(form.application, form.user.number);
  window.set_text(kWorkgroupEntry, std::to_string(workgroup));

  ui::dress_library_window(window, kLogoRegion);
  window.focus(kFirstEntry);
}

// A level chosen; on an insert the Initial Access list follows it.
void level_chosen(Form& form, ui::Window& window, int radio) {
  if (radio) choose_level(window, kLevelsShown[radio - kSupervisorRadio]);
  if (form.request != ui::kRequestInsert) return;
  const std::optional<int32_t> level = chosen_level(window);
  enable_initial_access(window, level == kOperator || level == kInquirer);
}

// What a new user starts with in the application, as the form shows it.
NewUserAccess new_users_access(const Form& form, const ui::Window& window) {
  NewUserAccess access;
  access.application = form.application;
  // No level chosen (a stored value outside 0 to 3) writes none.
  access.level = chosen_level(window);
  const InitialEntry* initial = chosen_initial(form, window);
  if (!initial || initial->text == kAllAccessEntry)
    access.initial_access = kSupervisor;
  else if (initial->text == kNoAccessEntry)
    access.initial_access = kNoAccess;
  else
    access.copy_from = initial->number;
  access.workgroup = typed_workgroup(window).value_or(0);
  return access;
}

// OK: the three fields must be filled with text that their record fields
// keep whole; then the record is written.
void ok_pressed(Form& form, ui::Window& window) REQUIRES(library_mutex) {
  take_names(form.user, window);
  for (int field : {kFirstEntry, kSurnameEntry, kLoginEntry}) {
    if (clip(window.text(field)).empty()) {
      window.focus(field);
      return;
    }
  }
  for (const auto& [field, what] : {std::pair{kFirstEntry, "First Name"}, std::pair{kSurnameEntry, "Surname"},
                                     std::pair{kLoginEntry, "Login"}}) {
    if (!ui::typed_text_is_text(window.text(field), what)) {
      window.focus(field);
      return;
    }
  }
  if (!fits_its_field(window, kFirstEntry, "First Name", kFirstNameWidth) ||
      !fits_its_field(window, kSurnameEntry, "Surname", kSurnameWidth) ||
      !fits_its_field(window, kLoginEntry, "Login", kLoginWidth))
    return;
  if (!typed_workgroup(window)) {
    ui::message_box({"Workgroup", "The Workgroup must be a number of at most " +
                                      std::to_string(kWorkgroupDigits) + " digits.",
                     ui::Icon::Exclamation, ui::kButtonOk, ui::kButtonOk});
    window.focus(kWorkgroupEntry);
    return;
  }
  set_field(form.user.login, store_scramble(padded(typed_login(window), kLoginWidth)).substr(0, kLoginWidth));

  if (form.request == ui::kRequestInsert) {
    // The user and everything he starts with, or nothing: after a failure
    // the form stays as it was typed, to be tried again or cancelled.
    InsertFailure why;
    if (const std::optional<OperatorRecord> added =
            insert_operator(form.user, typed_login(window), new_users_access(form, window), why)) {
      form.user = *added;
      form.response = ui::kResponseCompleted;
      window.close();
    } else {
      show_insert_failure(why);
      window.display();
      window.focus(kFirstEntry);
    }
    return;
  }
  form.response = ui::kResponseCancelled;
  for (;;) {
    if (save_operator(form.user, form.application, chosen_level(window), typed_workgroup(window).value_or(0)) == 0) {
      form.response = ui::kResponseCompleted;
      window.close();
      return;
    }
    const int32_t answer = ui::show_standard_warning(16);
    if (answer == ui::kButtonYes) continue;
    if (answer == ui::kButtonNo) {
      window.close();
    } else {
      window.display();
      window.focus(kFirstEntry);
    }
    return;
  }
}

// Cancel or closing: unsaved edits of the record are offered for saving.
void leave(Form& form, ui::Window& window) {
  form.response = ui::kResponseCancelled;
  take_names(form.user, window);
  if (std::memcmp(&form.user, &form.saved, sizeof form.user) == 0) {
    window.close();
    return;
  }
  switch (ui::show_standard_warning(33)) {
    case ui::kButtonYes:
      window.post({ui::EventKind::Accepted, kOkButton});
      break;
    case ui::kButtonNo:
      window.close();
      break;
    default:
      window.focus(kFirstEntry);
      break;
  }
}

void run_window(Form& form) REQUIRES(library_mutex) {
  ui::Window window(form_definition(form.initial));
  open_form(form, window);
  while (auto event = window.accept()) {
    if (ui::answer_opening(window, *event, kFirstEntry)) continue;
    switch (event->kind) {
      case ui::EventKind::CloseRequest:
      case ui::EventKind::CloseDown:
        leave(form, window);
        break;
      case ui::EventKind::Accepted:
        if (event->control == kOkButton) {
          ok_pressed(form, window);
        } else if (event->control == kCancelButton) {
          leave(form, window);
        } else if (event->control == kLogoRegion) {
          ui::show_about();
        } else if (event->control >= kSupervisorRadio && event->control <= kNoAccessRadio) {
          if (window.control(event->control).enabled) level_chosen(form, window, event->control);
        } else if (event->control == kLevelBox) {
          level_chosen(form, window, 0);
        }
        break;
      default:
        break;
    }
  }
}

}  // namespace

int32_t run_operator_form(int32_t application, int32_t request, OperatorRecord& user) {
  Form form(user);
  form.request = request;
  form.application = application;
  {
    ui::TableUse operators(operators_table);
    bool go_on = operators.opened();
    switch (go_on ? form.request : ui::kRequestNone) {
      case ui::kRequestInsert: go_on = start_insert(form); break;
      case ui::kRequestChange: go_on = start_change(form); break;
      case ui::kRequestDelete: go_on = may_delete(form); break;
      default: go_on = false; break;
    }
    if (go_on) {
      if (audit.use) audit_log(form.application, 0, kActionUsed, "wd_OperatorForm");
      form.saved = form.user;
      if (form.request == ui::kRequestDelete)
        form.response = run_delete(form.user);
      else
        run_window(form);
    }
  }
  return form.response ? form.response : ui::kResponseCancelled;
}

}  // namespace warden
