// The test list window and its person; see browse_testing.h.
#include "ui/browse_testing.h"

#include "common/text.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "ui/open_table.h"
#include "ui/window_request.h"

namespace warden::test {

using ui::browse::PageRow;

// Plays a scripted person against a list window and the real browse engine. run_list() binds the
// engine to the fixture's record and passes events from the window to the engine until the window
// gives no more. The events come from ListPerson::next(), which notes what the list shows, takes
// the next queued step and turns it into an event; with the queue empty it asks to close, which is
// how a run ends. Tests fill `person.steps` before the run and read `person.seen` and the returned
// ListResult after it.
const std::vector<std::string> kTwelve = {"Adams", "Baker", "Clark", "Davis", "Evans", "Fisher",
                                          "Green", "Harris", "Jones", "King",  "Lewis", "Smith"};

// The range is half open underneath: names(6, 10) copies offsets 5 to 9, Fisher to King. Callers
// must keep 1 <= first <= last <= 12, as nothing is checked here.
std::vector<std::string> names(int first, int last) {
  return std::vector<std::string>(kTwelve.begin() + (first - 1), kTwelve.begin() + last);
}

ui::Event ListPerson::next(ui::Window& window) {
  Seen now;
  const ui::ControlState& list = window.control(kList);
  for (const auto& row : list.rows) now.surnames.push_back(row.size() > 1 ? row[1] : "");
  now.selected = list.value;
  now.thumb = list.thumb;
  now.scroll_bar = list.scroll_bar;
  now.change_enabled = window.control(kChange).enabled;
  now.delete_enabled = window.control(kDelete).enabled;
  now.select_shown = window.control(kSelect).visible;
  seen.push_back(now);
  // The snapshot above is taken first, so the effect of the last step is recorded too: n steps in
  // a window that stays open give n + 1 entries.
  if (steps.empty()) return ui::Event{ui::EventKind::CloseRequest};

  Step step = std::move(steps.front());
  steps.pop_front();
  // Runs after the snapshot and before the event, so a write by another station lands between what
  // the person saw and what the list reads next.
  if (step.before) step.before();
  using ui::EventKind;
  switch (step.act) {
    case Act::LineUp: return {EventKind::ScrollUp, kList};
    case Act::LineDown: return {EventKind::ScrollDown, kList};
    case Act::PageUp: return {EventKind::PageUp, kList};
    case Act::PageDown: return {EventKind::PageDown, kList};
    case Act::Top: return {EventKind::ScrollTop, kList};
    case Act::Bottom: return {EventKind::ScrollBottom, kList};
    case Act::Drag: return {EventKind::ScrollDrag, kList, step.value};
    case Act::Pick:
      window.control(kList).value = step.value;  // the control moves its highlight
      return {EventKind::NewSelection, kList, step.value};
    case Act::Type: return {EventKind::AlertKey, kList, step.value};
    case Act::Key: return {EventKind::AlertKey, kList, 0, step.key};
    case Act::RightClick:
      // Kept for choose_item(), which is asked while the list handles the event returned here.
      menu_choice_ = step.value;
      return {EventKind::RightClick, kList};
    case Act::Press: return {EventKind::Accepted, step.value};
    case Act::Focus: return {EventKind::GainFocus};
    case Act::Wait: return {EventKind::Timer};
  }
  return {EventKind::CloseRequest};
}

int32_t ListPerson::answer(const ui::MessageBox& box) {
  boxes.push_back(box);
  return box.default_button ? box.default_button : ui::kButtonOk;
}

int32_t ListPerson::choose_item(ui::Window&, const std::string& items) {
  menus.push_back(items);
  const int32_t choice = menu_choice_;
  // A choice serves one menu; a further menu without a new right click would be dismissed with 0.
  menu_choice_ = 0;
  return choice;
}

void BrowseTest::SetUp() {
  WardenTest::SetUp();
  // The driver is registered by address, so a test starts a fresh person by assigning to `person`,
  // not by making another object.
  ui.set_driver(&person);
  create_security_file();
  set_file_names();
}

void BrowseTest::TearDown() {
  // A test that expects the window to close early has to clear the remaining steps itself.
  EXPECT_TRUE(person.steps.empty()) << "the list closed before every step was done";
  WardenTest::TearDown();
}

void BrowseTest::add_operators(const std::vector<std::string>& surnames) {
  store::Table* table = nullptr;
  ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0) << store::error_text();
  {
    // The inner block ends the batch before the table is closed below.
    store::Batch batch(table);
    // Numbering goes on from the row count: the first twelve get 1 to 12, and one added later gets
    // 13. It restarts at 1 once the table has been emptied.
    int16_t number = static_cast<int16_t>(store::count(table));
    for (const std::string& surname : surnames) {
      OperatorRecord record;
      store::clear(kOperatorsTable, &record);
      ++number;
      set_field(record.login, store_scramble("L" + std::to_string(number)));
      set_field(record.firstname, "F" + surname);
      set_field(record.surname, surname);
      record.number = number;
      ASSERT_EQ(store::add(table, &record), 0) << store::error_text();
    }
    ASSERT_EQ(batch.commit(), 0);
  }
  store::close(table);
}

namespace {

ui::ControlDef button(std::string text, int x) {
  ui::ControlDef c;
  c.kind = ui::ControlKind::Button;
  c.text = std::move(text);
  c.x = x;
  c.y = 140;
  c.width = 47;
  c.height = 17;
  return c;
}

ui::WindowDef list_window(int rows) {
  ui::WindowDef def;
  def.caption = "Test List";
  def.width = 350;
  def.height = 163;
  ui::ControlDef list;
  list.kind = ui::ControlKind::List;
  list.x = 5;
  list.y = 10;
  list.width = 339;
  list.height = 121;
  list.rows = rows;
  list.columns = {{"First Name", 90}, {"Surname", 85}};
  // The order must match the control numbers in the header, from kList = 1 to kClose = 6.
  def.controls = {list, button("&Insert", 5), button("&Change", 69), button("&Delete", 134),
                  button("&Select", 111), button("Close", 271)};
  return def;
}

}  // namespace

ListResult BrowseTest::run_list(const ListSetup& setup) {
  ListResult result;
  ui::browse::ListDef list;
  list.table = &operators_table;
  list.key = kOpeKey;
  list.record = &record;
  list.label = "wd_operators";
  list.list = kList;
  list.buttons = {kInsert, kChange, kDelete, kSelect, kClose};
  list.keys = {{ui::Key::DoubleClick, ui::browse::KeyAction::SelectOrChange},
               {ui::Key::Insert, ui::browse::KeyAction::Insert},
               {ui::Key::Delete, ui::browse::KeyAction::Delete},
               {ui::Key::CtrlEnter, ui::browse::KeyAction::Change}};
  list.menu = setup.menu;
  list.build_row = setup.build_row ? setup.build_row : [](const void* record) {
    const auto& r = *static_cast<const OperatorRecord*>(record);
    return PageRow{{std::string(clip(field_text(r.firstname))), std::string(clip(field_text(r.surname)))},
                   {std::to_string(r.number)},
                   {}};
  };
  // Puts back just the two shown names; the user's number, for one, has to come from the engine's
  // re-read of the record.
  list.restore_row = [this](const PageRow& row) {
    set_field(record.firstname, row.columns[0]);
    set_field(record.surname, row.columns[1]);
  };
  list.row_filter = setup.filter;
  list.locator = ui::browse::locate_by_surname;
  if (setup.form)
    list.update = [&](int32_t request) {
      result.requests.push_back(request);
      return setup.form(request);
    };
  list.fill_writes = setup.fill_writes;

  ui::Window window(list_window(setup.rows));
  ui::browse::Browse b;
  ui::browse::begin(b, window, list, setup.request);
  {
    ui::TableUse operators(operators_table);
    ui::browse::open_list(b);
    while (auto event = window.accept()) ui::browse::handle(b, *event);
    result.response = ui::browse::end(b);
  }
  // Copied after end(), so it shows the record as the engine left it.
  result.record = record;
  return result;
}

}  // namespace warden::test
