// The headless backend: hands waiting windows to the driver and records what
// the person would have seen. Without a driver a waiting window is asked to
// close and every box is answered with its default button, so nothing hangs.
#include "ui/headless/headless_backend.h"

#include <algorithm>

namespace warden::ui::headless {

std::optional<Font> Driver::choose_font(const std::string&, const Font&) { return std::nullopt; }

int32_t Driver::choose_item(Window&, const std::string&) { return 0; }

void HeadlessBackend::window_opened(Window& window) { open_.push_back(&window); }

void HeadlessBackend::window_closed(Window& window) {
  open_.erase(std::remove(open_.begin(), open_.end(), &window), open_.end());
}

Event HeadlessBackend::wait(Window& window) {
  if (auto queued = take_event(window)) return *queued;
  if (!driver_) return Event{EventKind::CloseRequest};
  return driver_->next(window);
}

int32_t HeadlessBackend::message_box(const MessageBox& box) {
  boxes_.push_back(box);
  if (!driver_) return box.default_button ? box.default_button : kButtonOk;
  return driver_->answer(box);
}

std::optional<Font> HeadlessBackend::font_dialog(const std::string& title, const Font& preset) {
  return driver_ ? driver_->choose_font(title, preset) : std::nullopt;
}

int32_t HeadlessBackend::context_menu(Window& window, const std::string& items) {
  return driver_ ? driver_->choose_item(window, items) : 0;
}

bool HeadlessBackend::can_show_windows(std::string&) { return true; }

void HeadlessBackend::halt(const std::string& exit_text) { throw Halted{exit_text}; }

}  // namespace warden::ui::headless
