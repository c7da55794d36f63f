// A small list window over the real Operators table for the browse engine's
// tests, and a person in front of it who scrolls, types, clicks and picks
// menu items, noting what the list showed at every wait.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "support/fixture.h"
#include "ui/browse_engine.h"
#include "ui/window_request.h"

namespace warden::test {

// Control numbers of the test list window.
enum : int { kList = 1, kInsert = 2, kChange = 3, kDelete = 4, kSelect = 5, kClose = 6 };

// What the person saw when the list waited.
struct Seen {
  std::vector<std::string> surnames;  // the Surname column, row 1 first
  int selected = 0;
  int thumb = 0;
  bool scroll_bar = false;
  bool change_enabled = false;
  bool delete_enabled = false;
  bool select_shown = false;
};

// One thing the person does at a wait.
enum class Act : uint8_t {
  LineUp, LineDown, PageUp, PageDown, Top, Bottom,
  Drag,       // value: thumb position let go at
  Pick,       // value: row clicked
  Type,       // value: character typed on the list
  Key,        // key: registered key pressed on the list
  RightClick, // value: menu item then chosen (0: dismissed)
  Press,      // value: button control number
  Focus,      // the window regains the focus
  Wait,       // nothing: only look (the list waits again)
};
struct Step {
  Act act;
  int value = 0;
  ui::Key key = ui::Key::None;
  std::function<void()> before;  // done first, e.g. another station's write
};

inline Step act(Act a, int value = 0) { return Step{a, value, ui::Key::None, nullptr}; }
inline Step pick(int row) { return act(Act::Pick, row); }
inline Step key(ui::Key k) { return Step{Act::Key, 0, k, nullptr}; }
// `a` done after another station's write (or any other change) `first`.
inline Step after(std::function<void()> first, Act a, int value = 0) {
  return Step{a, value, ui::Key::None, std::move(first)};
}

class ListPerson final : public ui::headless::Driver {
 public:
  std::deque<Step> steps;
  std::vector<Seen> seen;         // seen[0]: the list as it opened; seen[i]: after step i
  std::vector<std::string> menus; // every context menu text shown
  std::vector<ui::MessageBox> boxes;

  ui::Event next(ui::Window& window) override;
  int32_t answer(const ui::MessageBox& box) override;
  int32_t choose_item(ui::Window& window, const std::string& items) override;

 private:
  int32_t menu_choice_ = 0;
};

// The list window's particulars for one test.
struct ListSetup {
  int rows = 5;
  int32_t request = ui::kRequestNone;  // what the window runs for; 4 selects
  ui::browse::MenuKind menu = ui::browse::MenuKind::Standard;
  // The form: gets the request, reads/writes the list's record, returns the response.
  std::function<int32_t(int32_t request)> form;
  std::function<bool(const void* record)> filter;
  std::function<ui::browse::PageRow(const void* record)> build_row;  // empty: names
  bool fill_writes = false;
};

// What the list window handed back.
struct ListResult {
  int32_t response = 0;
  OperatorRecord record{};  // the list's record at the end
  std::vector<int32_t> requests;  // the requests the form was called with
};

class BrowseTest : public WardenTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Adds operators with these surnames (first names "F<surname>", login
  // "L<n>", blank password field) in one batch; numbers 1, 2, ...
  void add_operators(const std::vector<std::string>& surnames);
  // Runs the test list window until the person has no steps left.
  ListResult run_list(const ListSetup& setup = {});

  ListPerson person;
  // The record the list reads into: the key values it opens at in select
  // mode, and the user the form works on.
  OperatorRecord record{};
};

// Twelve surnames in key order; name(1) is "Adams".
extern const std::vector<std::string> kTwelve;
// The surnames first..last of kTwelve (1-based, inclusive).
std::vector<std::string> names(int first, int last);

}  // namespace warden::test
