// The terminal driver; see terminal_driver.h.
#include "ui/headless/terminal_driver.h"

namespace warden::ui::headless {

Event TerminalDriver::next(Window& window) {
  // Control numbers start at 1, so the count itself is a valid number.
  for (int n = 1; n <= window.control_count(); ++n) {
    const ControlDef& def = window.control_def(n);
    if (def.kind == ControlKind::Prompt && window.control(n).visible)
      std::fprintf(out_, "%s\n", window.text(n).c_str());
  }
  // Flushed before the event is returned, so buffered text does not lag behind what the program
  // does next.
  std::fflush(out_);
  // As if Enter were pressed where the window put the focus.
  if (const int button = window.enter_button()) return Event{EventKind::Accepted, button};
  return Event{EventKind::CloseRequest};
}

int32_t TerminalDriver::answer(const MessageBox& box) {
  if (!box.caption.empty()) std::fprintf(err_, "%s: ", box.caption.c_str());
  const auto lines = message_lines(box.text);
  // The newline goes before each line but the first: caption "Disk" with lines "A" and "B" gives
  // "Disk: A", then "B".
  for (size_t i = 0; i < lines.size(); ++i)
    std::fprintf(err_, "%s%s", i ? "\n" : "", lines[i].c_str());
  std::fprintf(err_, "\n");
  std::fflush(err_);
  // A default_button of 0 is answered with OK.
  return box.default_button ? box.default_button : kButtonOk;
}

}  // namespace warden::ui::headless
