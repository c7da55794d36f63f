// A person at the headless windows, scripted step by step:
//
//     user.in("User Login").type("Login", "ann").type("Password", "s3cret").press("OK");
//     user.answer("Security", ui::kButtonOk);
//
// Each in() step serves one wait of the window with that caption: its typing
// is done, each typed entry reports Accepted, then the button is pressed.
// Boxes take the scripted answers in order; a box without one takes its
// default button. A wait or box that does not fit the script fails the test.
// Host code given to between() runs at every wait and every box, the way a
// host's timer fires while a window's event loop runs.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/headless/headless_backend.h"

namespace warden::test {

class ScriptedUser final : public ui::headless::Driver {
 public:
  ScriptedUser& in(std::string caption);
  ScriptedUser& type(std::string field, std::string text);
  ScriptedUser& press(std::string button);
  ScriptedUser& close();
  // Keys, where the window has the focus: Tab (Shift+Tab when !forward)
  // moves it as the window's rule says; Enter presses the button Enter
  // presses; Space presses the focused button or radio, or is reported
  // where the window registered it.
  ScriptedUser& tab(bool forward = true);
  ScriptedUser& enter();
  ScriptedUser& space();
  ScriptedUser& send(ui::Event event);  // any other event
  // Looks at the window (or does what happens elsewhere meanwhile) when the
  // step is served; the window handles the step's events only afterwards,
  // so a look first in a step sees the window as it waited.
  ScriptedUser& look(std::function<void(const ui::Window&)> look);
  // Fails the test unless the field or button is enabled (or disabled).
  ScriptedUser& expect_enabled(std::string field, bool enabled = true);
  // Changes the window's state as the person's pointer does where no other
  // action fits (a click that chooses a list row and column), in step order.
  ScriptedUser& act(std::function<void(ui::Window&)> act);
  ScriptedUser& answer(std::string caption, int32_t button);

  // Runs `host` at the start of every wait of any window and of every box,
  // before the step or answer is taken: the host's own handlers (a timer,
  // say) calling in while a window is open. It does not run again while it
  // runs, so a box it brings up is answered without it; what it throws
  // leaves the wait or box. Empty, the default: nothing runs.
  void between(std::function<void()> host) { host_ = std::move(host); }

  // True when every scripted step and answer was used.
  bool done() const { return steps_.empty() && answers_.empty(); }
  // The captions of the windows that waited, in order.
  const std::vector<std::string>& windows_seen() const { return seen_; }

  ui::Event next(ui::Window& window) override;
  int32_t answer(const ui::MessageBox& box) override;

 private:
  struct Action {
    enum Kind { Type, Press, Close, Send, Look, Act, Tab, BackTab, Enter, Space } kind;
    std::string field;
    std::string text;
    ui::Event event;
    std::function<void(const ui::Window&)> look;
    std::function<void(ui::Window&)> act;
  };
  struct Step {
    std::string caption;
    std::vector<Action> actions;
  };
  struct Answer {
    std::string caption;
    int32_t button;
  };
  void run_host();

  std::deque<Step> steps_;
  std::deque<Answer> answers_;
  std::vector<std::string> seen_;
  int unscripted_ = 0;
  std::function<void()> host_;
  bool in_host_ = false;
};

}  // namespace warden::test
