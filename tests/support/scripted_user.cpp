// The scripted person; see scripted_user.h.
#include "support/scripted_user.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace warden::test {

// Queues up a person's moves and plays them back when a window or a message box waits. The builder
// calls only record: in() opens a step and the calls after it append actions to the last step, so
// in() has to come first. next() takes the front step if its caption matches, applies its actions
// to the window in order and hands back one event. Boxes draw on a separate queue through
// answer(), so the order between steps and box answers is not checked.
ScriptedUser& ScriptedUser::in(std::string caption) {
  steps_.push_back(Step{std::move(caption), {}});
  return *this;
}

ScriptedUser& ScriptedUser::type(std::string field, std::string text) {
  // The braces fill Action by position: kind, field, text, event, look, act. A member added to the
  // struct before the last one shifts the values in every builder here.
  steps_.back().actions.push_back({Action::Type, std::move(field), std::move(text), {}, {}, {}});
  return *this;
}

ScriptedUser& ScriptedUser::press(std::string button) {
  steps_.back().actions.push_back({Action::Press, std::move(button), {}, {}, {}, {}});
  return *this;
}

ScriptedUser& ScriptedUser::close() {
  steps_.back().actions.push_back({Action::Close, {}, {}, {}, {}, {}});
  return *this;
}

ScriptedUser& ScriptedUser::tab(bool forward) {
  steps_.back().actions.push_back({forward ? Action::Tab : Action::BackTab, {}, {}, {}, {}, {}});
  return *this;
}

ScriptedUser& ScriptedUser::enter() {
  steps_.back().actions.push_back({Action::Enter, {}, {}, {}, {}, {}});
  return *this;
}

ScriptedUser& ScriptedUser::space() {
  steps_.back().actions.push_back({Action::Space, {}, {}, {}, {}, {}});
  return *this;
}

ScriptedUser& ScriptedUser::send(ui::Event event) {
  steps_.back().actions.push_back({Action::Send, {}, {}, event, {}, {}});
  return *this;
}

ScriptedUser& ScriptedUser::look(std::function<void(const ui::Window&)> look) {
  steps_.back().actions.push_back({Action::Look, {}, {}, {}, std::move(look), {}});
  return *this;
}

ScriptedUser& ScriptedUser::act(std::function<void(ui::Window&)> act) {
  steps_.back().actions.push_back({Action::Act, {}, {}, {}, {}, std::move(act)});
  return *this;
}

ScriptedUser& ScriptedUser::expect_enabled(std::string field, bool enabled) {
  // Captures by value because the check runs later, inside next(), when this call's arguments are
  // gone. An id of 0 from find() means the field is missing.
  return look([field, enabled](const ui::Window& window) {
    const int control = window.find(field);
    if (!control)
      ADD_FAILURE() << "no field \"" << field << "\" in " << window.caption();
    else
      EXPECT_EQ(window.control(control).enabled, enabled)
          << "\"" << field << "\" in " << window.caption();
  });
}

ScriptedUser& ScriptedUser::answer(std::string caption, int32_t button) {
  answers_.push_back(Answer{std::move(caption), button});
  return *this;
}

void ScriptedUser::run_host() {
  if (!host_ || in_host_) return;
  in_host_ = true;
  // Clears the flag on every way out, an exception included; left set, it would keep the host from
  // running at later waits.
  struct Done {
    bool& running;
    ~Done() { running = false; }
  } done{in_host_};
  host_();
}

ui::Event ScriptedUser::next(ui::Window& window) {
  run_host();
  // Recorded after the host has run, so a window that the host itself opens appears in the list
  // before this one.
  seen_.push_back(window.caption());
  if (steps_.empty() || steps_.front().caption != window.caption()) {
    ADD_FAILURE() << "window \"" << window.caption() << "\" waited with no step scripted for it"
                  << (steps_.empty() ? "" : " (next step is for \"" + steps_.front().caption + "\")");
    // A window that refuses to close must not hang the test run.
    if (++unscripted_ > 50) throw std::runtime_error("window keeps waiting: " + window.caption());
    return ui::Event{ui::EventKind::CloseRequest};
  }
  // Taken off the queue before its actions run, so an action that makes another window wait is
  // served by the following step, not by this one again.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  for (const Action& action : step.actions) {
    switch (action.kind) {
      case Action::Type: {
        int control = window.find(action.field);
        if (!control) {
          ADD_FAILURE() << "no field \"" << action.field << "\" in " << window.caption();
          break;
        }
        window.set_text(control, action.text);
        window.post({ui::EventKind::Accepted, control});
        break;
      }
      case Action::Press: {
        int control = window.find(action.field);
        if (!control) {
          ADD_FAILURE() << "no button \"" << action.field << "\" in " << window.caption();
          break;
        }
        // Posting the event directly would get past a disabled or hidden button, which a person
        // could not press, so this is tested first.
        if (!window.control(control).enabled || !window.control(control).visible) {
          ADD_FAILURE() << "button \"" << action.field << "\" cannot be pressed in "
                        << window.caption();
          break;
        }
        window.post({ui::EventKind::Accepted, control});
        break;
      }
      case Action::Close:
        window.post({ui::EventKind::CloseRequest});
        break;
      case Action::Send:
        window.post(action.event);
        break;
      case Action::Look:
        action.look(window);
        break;
      case Action::Act:
        action.act(window);
        break;
      case Action::Tab:
      case Action::BackTab:
        // Moves the focus at once instead of posting an event, so a later space() in the same step
        // acts on the newly focused control.
        window.focus(window.tab_stop(action.kind == Action::Tab));
        break;
      case Action::Enter:
        if (const int button = window.enter_button()) window.post({ui::EventKind::Accepted, button});
        break;
      case Action::Space: {
        const int focus = window.focused();
        // Focus may lie outside 1..control_count. Prompt then stands in as a kind that is neither
        // pressed nor typed into, so with focus 0 a registered Space is reported with control 0.
        const bool on_control = focus >= 1 && focus <= window.control_count();
        const ui::ControlKind kind = on_control ? window.control_def(focus).kind : ui::ControlKind::Prompt;
        if (kind == ui::ControlKind::Button || kind == ui::ControlKind::Radio) {
          if (window.control(focus).enabled && window.control(focus).visible)
            window.post({ui::EventKind::Accepted, focus});
        } else if (kind != ui::ControlKind::Entry && window.wants_key(ui::Key::Space)) {
          window.post({ui::EventKind::AlertKey, on_control ? focus : 0, 0, ui::Key::Space});
        }
        break;
      }
    }
  }
  // Only the first queued event is returned. A step that posted nothing, such as one with only a
  // look, yields GainFocus instead.
  if (auto event = ui::take_event(window)) return *event;
  return ui::Event{ui::EventKind::GainFocus};
}

int32_t ScriptedUser::answer(const ui::MessageBox& box) {
  run_host();
  // Only the front answer is compared; on a mismatch it stays queued for a later box, and the test
  // fails.
  if (!answers_.empty() && answers_.front().caption == box.caption) {
    int32_t button = answers_.front().button;
    answers_.pop_front();
    return button;
  }
  if (!answers_.empty())
    ADD_FAILURE() << "box \"" << box.caption << "\" came while \"" << answers_.front().caption
                  << "\" was expected";
  return box.default_button ? box.default_button : ui::kButtonOk;
}

}  // namespace warden::test
