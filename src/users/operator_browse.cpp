// The user browse "Browse Users", behind WD_OPERATORBROWSE.
//
// A Supervisor of an application sees every operator with his level and
// work group there, one page at a time through the browse list engine, and
// runs the user form from it to add, change or delete users. Listing a user
// completes his level and work-group records in the application, so the
// page is filled in one transaction.
#include "users/operator_browse.h"

#include <string>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/operator_lookup.h"
#include "session/sessions.h"
#include "ui/warnings.h"
#include "ui/window_parts.h"
#include "store/security_tables.h"
#include "ui/about.h"
#include "ui/browse_engine.h"
#include "ui/default_font.h"
#include "ui/library_window.h"
#include "ui/open_table.h"
#include "ui/window_request.h"
#include "users/levels.h"
#include "users/operator_form.h"

namespace warden {
namespace {

enum : int {
  kList = 1,
  kInsertButton,
  kChangeButton,
  kDeleteButton,
  kSelectButton,
  kCloseButton,
  kLogo,
  kLogoRegion,
};

// The compatibility build's browse has no Work Group column and no menu.
constexpr bool kShowsWorkgroup = !compatibility_build;

// The highlighted row's values that the record buffer does not hold.
struct RowValues {
  std::string login;
  std::string level;
  int32_t workgroup = 0;
};

ui::ControlDef browse_button(std::string text, int x) { return ui::parts::button(std::move(text), x, 140); }

}  // namespace

ui::WindowDef operator_browse_definition() {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "Browse Users";
  def.width = 350;
  def.height = 163;
  ui::ControlDef list = control(ui::ControlKind::List, "Browsing Records", 5, 10, 339, 121);
  list.rows = kBrowseRows;
  list.columns = {{"First Name", 90}, {"Surname", 85}, {"Login Code", 55}, {"Level", 46}};
  if (kShowsWorkgroup) list.columns.push_back({"Work Group", 55, -1, true});
  list.columns.push_back({"", 4, -1, true});
  ui::ControlDef select = control(ui::ControlKind::Button, "&Select", 111, 127, 18, 12);
  def.controls = {list,
                  browse_button("&Insert", 5),
                  browse_button("&Change", 69),
                  browse_button("&Delete", 134),
                  select,
                  browse_button("Close", 271),
                  logo(331, 147),
                  control(ui::ControlKind::ClickRegion, "", 332, 147, 18, 16)};
  return def;
}

ui::browse::PageRow operator_browse_row(int32_t application, const OperatorRecord& record) {
  const int32_t level = get_access(application, record.number, kLevelHash);
  const int32_t workgroup = get_workgroup(application, record.number);
  ui::browse::PageRow row;
  row.columns = {std::string(clip(field_text(record.firstname))), std::string(clip(field_text(record.surname))),
                 plain_login(record), level_column_text(level)};
  if (kShowsWorkgroup) row.columns.push_back(std::to_string(workgroup));
  row.columns.push_back(" ");
  row.kept = {std::to_string(workgroup)};
  return row;
}

void run_operator_browse(int32_t application) {
  if (get_access(application, 0, kLevelHash) != kSupervisor) {
    ui::show_security_message("Your access to this part of the program has been restricted");
    // A refusal of nobody names no one: it is not logged.
    if (audit.checks && acting_session(application)) audit_log(application, 0, kActionRefused, "wd_OperatorBrowse");
    return;
  }
  if (audit.use) audit_log(application, 0, kActionUsed, "wd_OperatorBrowse");

  RowValues current;
  OperatorRecord user{};  // the highlighted user, read by the list
  ui::browse::ListDef list;
  list.table = &operators_table;
  list.key = kOpeKey;
  list.record = &user;
  list.label = "wd_operators";
  list.list = kList;
  list.buttons = {kInsertButton, kChangeButton, kDeleteButton, kSelectButton, kCloseButton};
  list.keys = {{ui::Key::DoubleClick, ui::browse::KeyAction::SelectOrChange},
               {ui::Key::Insert, ui::browse::KeyAction::Insert},
               {ui::Key::Delete, ui::browse::KeyAction::Delete},
               {ui::Key::CtrlEnter, ui::browse::KeyAction::Change}};
  list.menu = compatibility_build ? ui::browse::MenuKind::None : ui::browse::MenuKind::Standard;
  list.build_row = [application](const void* record) REQUIRES(library_mutex) {
    return operator_browse_row(application, *static_cast<const OperatorRecord*>(record));
  };
  list.restore_row = [&current, &user](const ui::browse::PageRow& row) {
    set_field(user.firstname, row.columns[0]);
    set_field(user.surname, row.columns[1]);
    current.login = row.columns[2];
    current.level = row.columns[3];
    current.workgroup = std::stoi(row.kept[0]);
  };
  list.locator = ui::browse::locate_by_surname;
  list.update = [application, &user](int32_t request) REQUIRES(library_mutex) {
    return run_operator_form(application, request, user);
  };
  list.fill_writes = true;

  ui::Window window(operator_browse_definition());
  ui::browse::Browse b;
  ui::browse::begin(b, window, list, ui::kRequestNone);
  ui::TableUse operators(operators_table);
  if (!operators.opened()) return;
  window.open();
  window.set_caption("Browse Users - " + std::string(clip(app_name(application))));
  ui::browse::open_list(b);
  ui::dress_library_window(window, kLogoRegion);
  while (auto event = window.accept()) {
    if (event->kind == ui::EventKind::Accepted && event->control == kLogoRegion) {
      ui::show_about();
      continue;
    }
    ui::browse::handle(b, *event);
  }
  ui::browse::end(b);
}

}  // namespace warden
