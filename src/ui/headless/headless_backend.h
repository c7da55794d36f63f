// The headless toolkit backend: deterministic and scriptable.
//
// Windows are never drawn. Whenever a window waits for an event, the
// installed Driver sees that window's whole state and returns the next event;
// the driver also answers message boxes, font dialogs and context menus.
// Every box shown is recorded and halt throws Halted. Tests drive windows
// through it; WdInit uses it with a terminal driver where there is no display.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit.h"

namespace warden::ui::headless {

// What a driver does for the person in front of the windows.
class Driver {
 public:
  virtual ~Driver() = default;
  // The next event for `window`, which is waiting; the driver may change the
  // window's control state first (typing, choosing).
  virtual Event next(Window& window) = 0;
  // The button value pressed for a message box.
  virtual int32_t answer(const MessageBox& box) = 0;
  // The font chosen in a font dialog, or nothing (cancelled).
  virtual std::optional<Font> choose_font(const std::string& title, const Font& preset);
  // The item chosen from a context menu (1-based), or 0.
  virtual int32_t choose_item(Window& window, const std::string& items);
};

// Thrown by halt(): the program would end here with status 1.
using Halted = ui::Halted;

class HeadlessBackend final : public Backend {
 public:
  HeadlessBackend() = default;

  // The driver is not owned; it must outlive the windows it drives.
  void set_driver(Driver* driver) { driver_ = driver; }

  // Every message box shown so far, in order.
  const std::vector<MessageBox>& boxes() const { return boxes_; }
  void forget_boxes() { boxes_.clear(); }
  // The windows open right now, innermost last.
  const std::vector<Window*>& open_windows() const { return open_; }

  void window_opened(Window& window) override;
  void window_closed(Window& window) override;
  Event wait(Window& window) override;
  int32_t message_box(const MessageBox& box) override;
  std::optional<Font> font_dialog(const std::string& title, const Font& preset) override;
  int32_t context_menu(Window& window, const std::string& items) override;
  bool can_show_windows(std::string& why) override;
  [[noreturn]] void halt(const std::string& exit_text) override;

 private:
  Driver* driver_ = nullptr;
  std::vector<MessageBox> boxes_;
  std::vector<Window*> open_;
};

}  // namespace warden::ui::headless
