// The terminal driver; see terminal_driver.h.
#include "ui/headless/terminal_driver.h"

namespace warden::ui::headless {

Event TerminalDriver::next(Window& window) {
  int default_button = 0;
  for (int n = 1; n <= window.control_count(); ++n) {
    const ControlDef& def = window.control_def(n);
    if (def.kind == ControlKind::Prompt && window.control(n).visible)
      std::fprintf(out_, "%s\n", window.text(n).c_str());
    if (def.kind == ControlKind::Button && def.default_button && !default_button) default_button = n;
  }
  std::fflush(out_);
  if (default_button) return Event{EventKind::Accepted, default_button};
  return Event{EventKind::CloseRequest};
}

int32_t TerminalDriver::answer(const MessageBox& box) {
  if (!box.caption.empty()) std::fprintf(err_, "%s: ", box.caption.c_str());
  const auto lines = message_lines(box.text);
  for (size_t i = 0; i < lines.size(); ++i)
    std::fprintf(err_, "%s%s", i ? "\n" : "", lines[i].c_str());
  std::fprintf(err_, "\n");
  std::fflush(err_);
  return box.default_button ? box.default_button : kButtonOk;
}

}  // namespace warden::ui::headless
