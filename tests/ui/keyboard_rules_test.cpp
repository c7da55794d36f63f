// The keyboard's rules as the toolkit states them for every backend, on a
// small form: which button Enter presses, where Tab and Shift+Tab move the
// focus, and what the terminal driver presses. The real windows follow the
// same rules (window_keys_qt_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

#include "ui/headless/terminal_driver.h"
#include "ui/toolkit.h"

namespace warden::ui {
namespace {

// A control's number is its place in the window's control list, counted from 1, so these names
// have to stay in the order in which form() lists its controls. That leaves 0 free to mean no
// control.
enum : int { kNamePrompt = 1, kName, kBox, kLow, kMid, kHigh, kList, kOk, kCancel, kLogo };

WindowDef form() {
  auto control = [](ControlKind kind, std::string text, int x, int y) {
    ControlDef c;
    c.kind = kind;
    c.text = std::move(text);
    c.x = x;
    c.y = y;
    return c;
  };
  auto radio = [&](std::string text, int y) {
    ControlDef c = control(ControlKind::Radio, std::move(text), 100, y);
    // The radio names its box by number, so the box has to stay third in the list below.
    c.option_box = kBox;
    return c;
  };
  WindowDef d;
  d.caption = "Form";
  d.width = 200;
  d.height = 120;
  ControlDef name = control(ControlKind::Entry, "", 40, 10);
  name.length = 8;
  ControlDef list = control(ControlKind::List, "", 10, 60);
  list.columns = {{"Name", 40}};
  ControlDef ok = control(ControlKind::Button, "OK", 40, 100);
  ok.default_button = true;
  ControlDef cancel = control(ControlKind::Button, "Cancel", 100, 100);
  cancel.cancel_button = true;
  ControlDef logo = control(ControlKind::Image, "", 180, 100);
  // Name is control 1 and the logo control 10, as in the enum. A control put in between shifts the
  // numbers after it, and the tests would then focus and disable the wrong ones.
  d.controls = {control(ControlKind::Prompt, "Name", 10, 10),
                name,
                control(ControlKind::OptionBox, "Level", 96, 10),
                radio("Low", 20),
                radio("Mid", 30),
                radio("High", 40),
                list,
                ok,
                cancel,
                logo};
  return d;
}

// One row of the Enter table: change sets up a fresh form, then focus is given, 0 for none.
// pressed is the button expected, 0 when Enter presses no button.
struct EnterCase {
  const char* what;
  int focus;
  std::function<void(Window&)> change;
  int pressed;
};

TEST(KeyboardRules, EnterPressesTheFocusedButtonElseTheShownDefaultOne) {
  const EnterCase cases[] = {
      {"in the entry", kName, [](Window&) {}, kOk},
      {"in the list", kList, [](Window&) {}, kOk},
      {"on a radio", kMid, [](Window&) {}, kOk},
      {"on Cancel", kCancel, [](Window&) {}, kCancel},
      {"on OK", kOk, [](Window&) {}, kOk},
      {"nowhere", 0, [](Window&) {}, kOk},
      {"with OK disabled", kName, [](Window& w) { w.disable(kOk); }, 0},
      {"with OK hidden", kName, [](Window& w) { w.hide(kOk); }, 0},
      {"on Cancel with OK disabled", kCancel, [](Window& w) { w.disable(kOk); }, kCancel},
  };
  for (const EnterCase& c : cases) {
    // Each case gets its own window, so a button disabled or hidden in one row can't affect the
    // next.
    Window window(form());
    c.change(window);
    window.focus(c.focus);
    EXPECT_EQ(window.enter_button(), c.pressed) << c.what;
  }
}

// One row of the Tab table. forward is false for Shift+Tab, and reached is the control that should
// get the focus.
struct TabCase {
  const char* what;
  int focus;
  bool forward;
  std::function<void(Window&)> change;
  int reached;
};

TEST(KeyboardRules, TabComesToABoxAtItsChosenRadioAndPassesWhatCannotTakeTheFocus) {
  // Sets the radios and the box together, so the three values agree: High is the third radio of
  // the box, hence the box value 3.
  const auto choose_high = [](Window& w) {
    w.set_value(kLow, 0);
    w.set_value(kHigh, 1);
    w.set_value(kBox, 3);
  };
  // Without a choice the box is entered at its first radio, Low. With High chosen, Tab goes from
  // the entry to High and from there to the list, so the box counts as one stop in both
  // directions. The prompt and the logo are never reached, which is why Tab from Cancel comes
  // round to the entry.
  const TabCase cases[] = {
      {"from the entry, the first radio chosen", kName, true, [](Window&) {}, kLow},
      {"from the entry, High chosen", kName, true, choose_high, kHigh},
      {"from the chosen radio", kHigh, true, choose_high, kList},
      {"back from the list", kList, false, choose_high, kHigh},
      {"from the box itself", kBox, true, choose_high, kList},
      {"from the entry, the box disabled", kName, true, [](Window& w) { w.disable(kBox); }, kList},
      {"from the list, OK hidden", kList, true, [](Window& w) { w.hide(kOk); }, kCancel},
      {"from Cancel, round to the entry", kCancel, true, [](Window&) {}, kName},
      {"back from the entry, round to Cancel", kName, false, [](Window&) {}, kCancel},
      {"from nowhere", 0, true, [](Window&) {}, kName},
  };
  for (const TabCase& c : cases) {
    Window window(form());
    c.change(window);
    window.focus(c.focus);
    EXPECT_EQ(window.tab_stop(c.forward), c.reached) << c.what;
  }
}

// Where no person is there, the terminal presses what Enter would: the
// button that has the focus, never a default button that is disabled.
TEST(KeyboardRules, TheTerminalDriverPressesWhatEnterPresses) {
  std::FILE* sink = std::tmpfile();
  ASSERT_NE(sink, nullptr);
  // The driver is asked directly and the window is never opened, so the first event is already the
  // button press. Both streams are the same temporary file, which starts empty, so there is no
  // typed input.
  headless::TerminalDriver terminal(sink, sink);
  Window window(form());
  window.focus(kName);
  Event e = terminal.next(window);
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, kOk);
  window.focus(kCancel);
  e = terminal.next(window);
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, kCancel);
  // With OK disabled and the focus in the entry, enter_button() is 0. The driver then has no
  // button to press and asks to close instead.
  window.disable(kOk);
  window.focus(kName);
  e = terminal.next(window);
  EXPECT_EQ(e.kind, EventKind::CloseRequest) << "a disabled OK was pressed";
  std::fclose(sink);
}

}  // namespace
}  // namespace warden::ui
