// A person at the headless windows, scripted step by step:
//
//     user.in("User Login").type("Login", "ann").type("Password", "s3cret").press("OK");
//     user.answer("Security", ui::kButtonOk);
//
// Each in() step serves one wait of the window with that caption: its typing
// is done, each typed entry reports Accepted, then the button is pressed.
// Boxes take the scripted answers in order; a box without one takes its
// default button. A wait or box that does not fit the script fails the test.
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
  ScriptedUser& send(ui::Event event);  // any other event
  // Looks at the window (or does what happens elsewhere meanwhile) when the
  // step is served; the window handles the step's events only afterwards,
  // so a look first in a step sees the window as it waited.
  ScriptedUser& look(std::function<void(const ui::Window&)> look);
  // Fails the test unless the field or button is enabled (or disabled).
  ScriptedUser& expect_enabled(std::string field, bool enabled = true);
  ScriptedUser& answer(std::string caption, int32_t button);

  // True when every scripted step and answer was used.
  bool done() const { return steps_.empty() && answers_.empty(); }
  // The captions of the windows that waited, in order.
  const std::vector<std::string>& windows_seen() const { return seen_; }

  ui::Event next(ui::Window& window) override;
  int32_t answer(const ui::MessageBox& box) override;

 private:
  struct Action {
    enum Kind { Type, Press, Close, Send, Look } kind;
    std::string field;
    std::string text;
    ui::Event event;
    std::function<void(const ui::Window&)> look;
  };
  struct Step {
    std::string caption;
    std::vector<Action> actions;
  };
  struct Answer {
    std::string caption;
    int32_t button;
  };
  std::deque<Step> steps_;
  std::deque<Answer> answers_;
  std::vector<std::string> seen_;
  int unscripted_ = 0;
};

}  // namespace warden::test
