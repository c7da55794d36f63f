// The About window; see about.h. It keeps its own fonts and does not take
// the default font.
#include "ui/about.h"

namespace warden::ui {

namespace {
// Width and height are left at the ControlDef defaults; only the place, text and font differ
// between the labels.
ControlDef text_at(int x, int y, std::string text, Font font) {
  ControlDef c;
  c.kind = ControlKind::Prompt;
  c.x = x;
  c.y = y;
  c.text = std::move(text);
  c.font = std::move(font);
  return c;
}
// OK is the eighth entry of def.controls, counting from 1. Adding or moving a control ahead of it
// means changing this number too, or the button no longer closes the window.
constexpr int kOkButton = 8;
}  // namespace

WindowDef about_window_definition() {
  const Font window_font{"Arial", 10, 0, 0};
  const Font bold{"Arial", 10, 0, kWeightBold};
  WindowDef def;
  def.caption = "About Warden";
  def.width = 186;
  def.height = 88;
  def.centred = true;
  def.font = window_font;
  // The box has the window's own size, 186 by 88, and comes first in the control list, ahead of
  // what is placed over it.
  ControlDef background;
  background.kind = ControlKind::Box;
  background.width = 186;
  background.height = 88;
  background.fill_colour = 0xF0E8E0;  // a light blue-grey
  ControlDef icon;
  icon.kind = ControlKind::Image;
  icon.image = "logo";
  icon.x = 168;
  icon.y = 72;
  ControlDef ok;
  ok.kind = ControlKind::Button;
  ok.text = "OK";
  ok.x = 77;
  ok.y = 69;
  ok.default_button = true;
  ok.font = window_font;
  def.controls = {
      background,
      text_at(66, 5, "Warden ", Font{"Arial", 18, 0, kWeightBold}),
      text_at(73, 19, "Version 1.7", bold),
      text_at(25, 29, "(c) 2026 The Warden developers", bold),
      text_at(43, 46, "Telephone: ask your supplier", bold),
      icon,
      text_at(39, 56, "E-mail: support@warden.invalid", bold),
      ok,
  };
  return def;
}

// The call returns only when accept() yields no more events. Closing the window does not leave the
// loop by itself; it is the empty result afterwards that ends it.
void show_about() {
  Window window(about_window_definition());
  window.open();
  while (auto event = window.accept()) {
    if ((event->kind == EventKind::Accepted && event->control == kOkButton) ||
        event->kind == EventKind::CloseRequest || event->kind == EventKind::CloseDown)
      window.close();
  }
}

}  // namespace warden::ui
