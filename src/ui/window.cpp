// The Window object: a window's state and its event queue. Backends read the
// state to show it and post what the person does; procedures change the
// state and take events through accept().
#include <algorithm>
#include <stdexcept>

#include "ui/toolkit.h"

namespace warden::ui {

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
  if (!open_) return std::nullopt;
  return e;
}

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

bool Window::wants_key(Key key) const {
  return std::find(keys_.begin(), keys_.end(), key) != keys_.end();
}

}  // namespace warden::ui
