// The user pick list "List of Users" and run_pick_operator.
//
// The list is the browse engine's, always in select mode; what is its own
// is Select: the picked user is re-read from the table before he is made
// Supervisor, so a user another station deleted meanwhile is never given
// access (his number would belong to nobody, or later to someone else).
#include "login/pick_operator.h"

#include <string>

#include "access/access.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "ui/window_parts.h"
#include "store/security_tables.h"
#include "ui/about.h"
#include "ui/browse_engine.h"
#include "ui/default_font.h"
#include "ui/library_window.h"
#include "ui/open_table.h"
#include "ui/window_request.h"

namespace warden {
namespace {

enum : int { kList = 1, kLogoRegion = 2, kLogo = 3, kSelectButton = 4, kCancelButton = 5, kHint = 6 };

// As many rows as the list's 113 dialog units hold below its header.
constexpr int kPageRows = 11;

ui::WindowDef pick_window_definition() {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "List of Users";
  def.width = 190;
  def.height = 166;
  def.font = ui::parts::own_font();
  ui::ControlDef list = control(ui::ControlKind::List, "", 10, 7, 169, 113);
  list.columns = {{"First Name", 91}, {"Surname", 80}};
  list.rows = kPageRows;
  def.controls = {list,
                  logo_region(171, 150),
                  logo(171, 150),
                  button("Select", 38, 132, Role::Default),
                  button("Cancel", 105, 132, Role::Cancel),
                  prompt("Selected user will get Supervisor status", 13, 153)};
  return def;
}

// The list over `user`, the record its reads fill.
ui::browse::ListDef pick_list(OperatorRecord& user) {
  using ui::browse::PageRow;
  ui::browse::ListDef list;
  list.table = &operators_table;
  list.key = kOpeKey;
  list.record = &user;
  list.label = "wd_operators";
  list.list = kList;
  list.buttons.select = kSelectButton;
  list.buttons.close = kCancelButton;
  // Registered so the list reports it, but it picks nobody.
  list.keys = {{ui::Key::DoubleClick, ui::browse::KeyAction::None}};
  list.menu = ui::browse::MenuKind::Empty;
  list.build_row = [](const void* record) {
    const auto& r = *static_cast<const OperatorRecord*>(record);
    return PageRow{{std::string(clip(field_text(r.firstname))), std::string(clip(field_text(r.surname)))},
                   {std::to_string(r.number)},
                   {}};
  };
  list.restore_row = [&user](const PageRow& row) {
    set_field(user.firstname, row.columns[0]);
    set_field(user.surname, row.columns[1]);
    user.number = static_cast<int16_t>(std::stoi(row.kept[0]));
  };
  list.locator = ui::browse::locate_by_surname;
  return list;
}

// Select: true when the highlighted user still exists and was made
// Supervisor of the application.
bool make_supervisor(ui::browse::Browse& b, int32_t application, const OperatorRecord& user)
    REQUIRES(library_mutex) {
  if (b.page.empty()) return false;
  ui::browse::sync(b);
  if (store::error_code() != 0 || user.number == 0) {
    // Gone since the page was read: show the users as they are now.
    b.force_refresh = true;
    ui::browse::window_refresh(b);
    return false;
  }
  put_access(application, user.number, kLevelHash, kSupervisor);
  return true;
}

}  // namespace

int32_t run_pick_operator(int32_t application) {
  // The list opens at the top.
  OperatorRecord user;
  store::clear(kOperatorsTable, &user);
  const ui::browse::ListDef list = pick_list(user);
  ui::Window window(pick_window_definition());
  ui::browse::Browse b;
  ui::browse::begin(b, window, list, ui::kRequestSelect);  // the pick list only ever selects
  int32_t response = ui::kResponseCancelled;
  {
    ui::TableUse operators(operators_table);
    if (!operators.opened()) return response;
    ui::browse::open_list(b);
    ui::dress_library_window(window, kLogoRegion);
    while (auto event = window.accept()) {
      if (event->kind == ui::EventKind::Accepted && event->control == kLogoRegion) {
        ui::show_about();
        continue;
      }
      if (event->kind == ui::EventKind::Accepted && event->control == kSelectButton) {
        if (make_supervisor(b, application, user)) {
          b.response = ui::kResponseCompleted;
          window.close();
        }
        continue;
      }
      ui::browse::handle(b, *event);
    }
    response = ui::browse::end(b);
  }
  return response;
}

}  // namespace warden
