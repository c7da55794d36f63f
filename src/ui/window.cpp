// The Window object: a window's state and its event queue. Backends read the
// state to show it and post what the person does; procedures change the
// state and take events through accept().
#include <algorithm>
#include <stdexcept>

#include "ui/toolkit.h"

namespace warden::ui {

// Keeps a window's definition beside a parallel list of control states, and hands out its events.
// Controls are numbered from 1, so control n sits at index n - 1, and 0 stands for no control.
// After open(), accept() first gives one OpenWindow event, then what post() has queued, and only
// then waits in the backend; once the window is closed it gives nothing. The search, Enter and Tab
// functions work from the current states as well as the definition, so hiding, disabling or
// renaming a control changes their results.
Window::Window(WindowDef definition)
    : def_(std::move(definition)), controls_(def_.controls.size()), caption_(def_.caption),
      font_(def_.font) {
  for (size_t i = 0; i < def_.controls.size(); ++i) {
    const ControlDef& c = def_.controls[i];
    ControlState& s = controls_[i];
    s.text = c.text;
    s.font = c.font;
    for (const ListColumn& column : c.columns) s.headers.push_back(column.header);
    if (c.kind == ControlKind::OptionBox || c.kind == ControlKind::DropList) s.value = 1;
  }
  // The first radio of each box starts chosen.
  for (size_t i = 0; i < def_.controls.size(); ++i) {
    const ControlDef& c = def_.controls[i];
    if (c.kind != ControlKind::Radio) continue;
    bool first = true;
    // Radios are grouped by option_box, not by position, so other controls may stand between them.
    // If controls 3 and 5 name the same box, 3 starts at 1 and 5 at 0.
    for (size_t j = 0; j < i; ++j)
      if (def_.controls[j].kind == ControlKind::Radio &&
          def_.controls[j].option_box == c.option_box)
        first = false;
    controls_[i].value = first ? 1 : 0;
  }
}

Window::~Window() {
  if (open_) close();
}

void Window::open() {
  if (open_) return;
  open_ = true;
  opened_event_sent_ = false;
  // Drops events posted while the window was closed. It must come before the backend call, so that
  // events posted during opening are kept. Control states are not reset on reopening.
  queue_.clear();
  backend().window_opened(*this);
}

void Window::close() {
  if (!open_) return;
  open_ = false;
  queue_.clear();
  backend().window_closed(*this);
}

std::optional<Event> Window::accept() {
  if (!open_) return std::nullopt;
  if (!opened_event_sent_) {
    opened_event_sent_ = true;
    return Event{EventKind::OpenWindow};
  }
  if (!queue_.empty()) {
    Event e = queue_.front();
    queue_.pop_front();
    return e;
  }
  Event e = backend().wait(*this);
  // The window may have been closed during the wait; the event is then dropped, and the caller's
  // loop ends.
  if (!open_) return std::nullopt;
  return e;
}

// Takes a queued event without waiting. Unlike accept(), it neither checks that the window is open
// nor produces the OpenWindow event.
std::optional<Event> take_event(Window& window) {
  if (window.queue_.empty()) return std::nullopt;
  Event e = window.queue_.front();
  window.queue_.pop_front();
  return e;
}

void Window::post(Event event) { queue_.push_back(event); }

const ControlDef& Window::control_def(int control) const {
  if (control < 1 || control > control_count())
    throw std::out_of_range("no control " + std::to_string(control) + " in " + def_.caption);
  return def_.controls[control - 1];
}

ControlState& Window::control(int control) {
  control_def(control);
  return controls_[control - 1];
}

const ControlState& Window::control(int control) const {
  control_def(control);
  return controls_[control - 1];
}

namespace {
std::string without_ampersands(std::string_view text) {
  std::string out;
  for (char c : text)
    if (c != '&') out += c;
  return out;
}
}  // namespace

// Compares current texts with every & removed, so "Save" finds "&Save", and the first match wins.
// A prompt stands for the input control right after it: a match on prompt 4 returns 5. A prompt
// followed by anything else is passed over. Returns 0 when nothing matches.
int Window::find(std::string_view text) const {
  const std::string wanted = without_ampersands(text);
  for (int n = 1; n <= control_count(); ++n) {
    const ControlDef& c = def_.controls[n - 1];
    const std::string label = without_ampersands(controls_[n - 1].text);
    switch (c.kind) {
      case ControlKind::Prompt:
        if (label == wanted && n < control_count()) {
          ControlKind next = def_.controls[n].kind;
          if (next == ControlKind::Entry || next == ControlKind::List ||
              next == ControlKind::DropList || next == ControlKind::OptionBox)
            return n + 1;
        }
        break;
      case ControlKind::Button:
      case ControlKind::Radio:
      case ControlKind::OptionBox:
        if (label == wanted) return n;
        break;
      default:
        break;
    }
  }
  return 0;
}

void Window::set_text(int c, std::string text) { control(c).text = std::move(text); }
const std::string& Window::text(int c) const { return control(c).text; }
void Window::set_value(int c, int32_t value) { control(c).value = value; }
int32_t Window::value(int c) const { return control(c).value; }

namespace {
template <typename F>
void for_range(Window& w, int first, int last, F f) {
  // A last of 0 means the single control `first`. A number out of range throws from control(),
  // after the controls before it have already been changed.
  if (last == 0) last = first;
  for (int n = first; n <= last; ++n) f(w.control(n));
}
}  // namespace

void Window::enable(int first, int last) {
  for_range(*this, first, last, [](ControlState& s) { s.enabled = true; });
}
void Window::disable(int first, int last) {
  for_range(*this, first, last, [](ControlState& s) { s.enabled = false; });
}
void Window::hide(int first, int last) {
  for_range(*this, first, last, [](ControlState& s) { s.visible = false; });
}
void Window::show(int first, int last) {
  for_range(*this, first, last, [](ControlState& s) { s.visible = true; });
}
void Window::set_control_font(int c, const Font& font) { control(c).font = font; }

// A focused button takes Enter itself; if it is disabled or hidden the result is 0, with no
// fallback to the default button. Otherwise the first visible default button decides, and if that
// one is disabled the result is also 0.
int Window::enter_button() const {
  if (focus_ >= 1 && focus_ <= control_count() && def_.controls[focus_ - 1].kind == ControlKind::Button) {
    const ControlState& s = controls_[focus_ - 1];
    return s.enabled && s.visible ? focus_ : 0;
  }
  for (int n = 1; n <= control_count(); ++n) {
    const ControlDef& c = def_.controls[n - 1];
    if (c.kind != ControlKind::Button || !c.default_button || !controls_[n - 1].visible) continue;
    return controls_[n - 1].enabled ? n : 0;
  }
  return 0;
}

namespace {
// The radio of `box` that Tab reaches: the chosen one, else the first.
int box_stop(const Window& w, int box) {
  int stop = 0;
  for (int n = 1; n <= w.control_count(); ++n) {
    if (w.control_def(n).kind != ControlKind::Radio || w.control_def(n).option_box != box) continue;
    if (!stop || w.control(n).value == 1) stop = n;
    if (w.control(n).value == 1) break;
  }
  return stop;
}

bool takes_focus(const Window& w, int n) {
  const ControlDef& c = w.control_def(n);
  const ControlState& s = w.control(n);
  if (!s.enabled || !s.visible) return false;
  switch (c.kind) {
    case ControlKind::Entry:
    case ControlKind::Button:
    case ControlKind::DropList:
    case ControlKind::List:
      return true;
    case ControlKind::Radio: {
      const int box = c.option_box;
      // A radio without a valid option box is a stop of its own. One in a box is a stop only when
      // the box is enabled and visible and box_stop picks it, so Tab enters each group once.
      if (box < 1 || box > w.control_count() || w.control_def(box).kind != ControlKind::OptionBox) return true;
      return w.control(box).enabled && w.control(box).visible && box_stop(w, box) == n;
    }
    default:
      return false;
  }
}
}  // namespace

int Window::tab_stop(bool forward) const {
  const int count = control_count();
  int from = focus_;
  if (from >= 1 && from <= count && def_.controls[from - 1].kind == ControlKind::OptionBox) from = box_stop(*this, from);
  if (from < 1 || from > count) from = forward ? 0 : count + 1;
  for (int step = 1; step <= count; ++step) {
    // Both directions wrap round. With 5 controls, forward from 5 gives 4 - 0 = 4, plus 1, modulo
    // 5, so control 1; backward from 1 gives -1, which the added count turns into 4, so control 5.
    // The last step comes back to the start, so a sole focusable control finds itself.
    const int n = forward ? (from - 1 + step) % count + 1 : ((from - 1 - step) % count + count) % count + 1;
    if (takes_focus(*this, n)) return n;
  }
  return 0;
}

bool Window::wants_key(Key key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

}  // namespace warden::ui
