// The set-access window; see set_access.h.
//
// Every switch is written at once, from the value read from the table just
// before (not from the text shown), so a change another station made to
// the other bits of the same record survives, and bits above the eight
// shown are kept.
#include "access/set_access.h"

#include <string>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "session/operator_lookup.h"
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

enum : int { kList = 1, kOkButton = 2, kLogo = 3, kLogoRegion = 4 };

// List columns: the operator name, then access columns 1 to 8.
constexpr int kNameColumn = 1;
constexpr int kFirstAccessColumn = 2;
// The compatibility build's columns are narrower.
constexpr int kNameColumnWidth = compatibility_build ? 100 : 107;
constexpr int kAccessColumnWidth = compatibility_build ? 25 : 27;
// As many rows as the list's 129 dialog units hold below its two headers.
constexpr int kPageRows = 12;

constexpr std::size_t kOperatorNameWidth = 40;

ui::WindowDef set_access_definition() {
  using namespace ui::parts;
  ui::WindowDef def;
  def.caption = "Set User Access";
  def.width = 347;
  def.height = 161;
  def.font = ui::parts::own_font();
  ui::ControlDef list = control(ui::ControlKind::List, "", 5, 6, 337, 129);
  list.groups = {{"Operator Name"}, {"Operator Access Rights"}};
  list.columns.push_back({"", kNameColumnWidth, 0});
  for (int k = 1; k <= kAccessColumns; ++k) list.columns.push_back({"Access", kAccessColumnWidth, 1});
  list.rows = kPageRows;
  def.controls = {list, button("Ok", 147, 141, Role::Default), logo(329, 145), logo_region(329, 145)};
  return def;
}

// The first `width` bytes of `text`, without a character cut in two.
std::string cut_text(std::string_view text, std::size_t width) {
  if (text.size() <= width) return std::string(text);
  std::size_t end = width;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end));
}

struct SetAccess {
  int32_t application = 0;
  int32_t area = 0;  // the area's hash number
  AccessTitles titles;
  ui::browse::Browse browse;
  OperatorRecord user{};  // the highlighted user, read by the list
};

const char* cell_text(bool on) { return on ? "Yes" : "No"; }

ui::browse::ListDef access_list(SetAccess& s) {
  using ui::browse::PageRow;
  ui::browse::ListDef list;
  list.table = &operators_table;
  list.key = kOpeKey;
  list.record = &s.user;
  list.label = "wd_operators";
  list.list = kList;
  list.buttons.close = kOkButton;
  list.keys = {{ui::Key::DoubleClick, ui::browse::KeyAction::None}};
  list.menu = ui::browse::MenuKind::None;
  list.row_filter = [&s](const void* record) REQUIRES(library_mutex) {
    const auto& r = *static_cast<const OperatorRecord*>(record);
    return get_access(s.application, r.number, kLevelHash) == kOperator;
  };
  list.build_row = [&s](const void* record) REQUIRES(library_mutex) {
    const auto& r = *static_cast<const OperatorRecord*>(record);
    PageRow row;
    const std::string name =
        std::string(clip(field_text(r.firstname))) + " " + std::string(field_text(r.surname));
    row.columns.push_back(std::string(clip(cut_text(name, kOperatorNameWidth))));
    // Reading creates the user's record for the area from his initial access.
    const int32_t value = get_access(s.application, r.number, s.area);
    for (int k = 0; k < kAccessColumns; ++k) {
      const uint32_t bit = 1u << k;
      row.columns.push_back((s.titles.defined & bit) ? cell_text(static_cast<uint32_t>(value) & bit) : "");
    }
    row.kept = {std::to_string(r.number), std::string(field_text(r.surname)),
                std::string(field_text(r.firstname))};
    return row;
  };
  // The key fields too: a rebuild locates the highlighted user by them.
  list.restore_row = [&s](const PageRow& row) {
    s.user.number = static_cast<int16_t>(std::stoi(row.kept[0]));
    set_field(s.user.surname, row.kept[1]);
    set_field(s.user.firstname, row.kept[2]);
  };
  list.locator = ui::browse::locate_by_surname;
  // The filter and the row builder add level and area records.
  list.fill_writes = true;
  return list;
}

// Switches the right of the column last clicked for the highlighted user.
void toggle(SetAccess& s, ui::Window& window) REQUIRES(library_mutex) {
  ui::browse::Browse& b = s.browse;
  if (b.page.empty()) return;
  const int column = window.control(kList).column;
  if (column < kFirstAccessColumn || column >= kFirstAccessColumn + kAccessColumns) return;
  const int k = column - kNameColumn;  // access column 1 to 8
  const uint32_t bit = 1u << (k - 1);
  if (!(s.titles.defined & bit)) return;

  // The user as stored now: one another station deleted gets nothing.
  ui::browse::sync(b);
  if (store::error_code() != 0) {
    b.force_refresh = true;
    ui::browse::window_refresh(b);
    return;
  }
  const int32_t value = get_access(s.application, s.user.number, s.area);
  const bool on = !(static_cast<uint32_t>(value) & bit);
  const int32_t changed = static_cast<int32_t>(static_cast<uint32_t>(value) ^ bit);

  b.page[b.selected - 1].columns[column - 1] = cell_text(on);
  ui::browse::show_page(b);
  window.display();
  if (!put_access(s.application, s.user.number, s.area, changed)) {
    // Its box was shown: the cell shows what is stored, and no entry
    // records a change that did not happen.
    b.page[b.selected - 1].columns[column - 1] = cell_text(!on);
    ui::browse::show_page(b);
    window.display();
    return;
  }
  if (audit.checks)
    audit_log(
        s.application, s.area, kActionRightChanged,
        padded(plain_login(s.user), kLoginWidth) + " " + std::to_string(k) + "  " + (on ? "Yes" : "No "));
}

}  // namespace

AccessTitles split_access_titles(std::string_view titles) {
  AccessTitles out;
  int column = 0;
  for (;;) {
    if (column == kAccessColumns) break;
    const std::size_t bar = titles.find('|');
    out.titles[column] = cut_text(titles.substr(0, bar), kAccessTitleWidth);
    out.defined |= 1u << column;
    ++column;
    if (bar == std::string_view::npos) break;
    titles.remove_prefix(bar + 1);
  }
  return out;
}

void run_set_access(int32_t application, std::string_view area, std::string_view titles) {
  if (get_access(application, 0, kLevelHash) != kSupervisor) return;
  ui::TableUse names(names_table);
  ui::TableUse operators(operators_table);
  if (!names.opened() || !operators.opened()) return;

  SetAccess s;
  s.application = application;
  const ui::browse::ListDef list = access_list(s);
  ui::Window window(set_access_definition());
  ui::browse::Browse& b = s.browse;
  ui::browse::begin(b, window, list, ui::kRequestNone);
  window.open();

  AreaMiss miss;  // a new area is registered without a word
  s.area = find_or_register_area(application, area, miss);
  s.titles = split_access_titles(titles);
  std::vector<std::string>& headers = window.control(kList).headers;
  for (int k = 1; k <= kAccessColumns; ++k)
    headers[kNameColumn + k - 1] = padded(s.titles.titles[k - 1], kAccessTitleWidth);

  ui::browse::open_list(b);
  ui::dress_library_window(window, kLogoRegion);
  window.register_key(ui::Key::Space);
  window.register_key(ui::Key::CtrlF8);

  while (auto event = window.accept()) {
    if (event->kind == ui::EventKind::Accepted && event->control == kLogoRegion) {
      ui::show_about();
      continue;
    }
    if (event->kind == ui::EventKind::AlertKey) {
      if (event->key == ui::Key::Space || event->key == ui::Key::CtrlF8) {
        toggle(s, window);
        continue;
      }
      if (event->key == ui::Key::DoubleClick && event->control == kList) {
        toggle(s, window);
        ui::browse::queue_selection(b);
        continue;
      }
    }
    ui::browse::handle(b, *event);
  }
  ui::browse::end(b);
}

}  // namespace warden
