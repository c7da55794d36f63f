// The controls the library's windows are built from, so each window's
// definition reads as its list of controls in control order.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "common/build_variant.h"
#include "ui/toolkit.h"

namespace warden::ui::parts {

// The font a window's definition carries: Arial 10, or none in the
// compatibility build, whose windows take the platform's.
inline std::optional<ui::Font> own_font() {
  if (compatibility_build) return std::nullopt;
  return ui::Font{"Arial", 10, 0, 0};
}

inline ui::ControlDef control(ui::ControlKind kind, std::string text, int x, int y, int width = 0,
                              int height = 0) {
  ui::ControlDef c;
  c.kind = kind;
  c.text = std::move(text);
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  return c;
}

inline ui::ControlDef prompt(std::string text, int x, int y) {
  return control(ui::ControlKind::Prompt, std::move(text), x, y);
}

// An entry of `length` characters at its natural size.
inline ui::ControlDef entry(int x, int y, int length, ui::Picture picture = ui::Picture::Text) {
  ui::ControlDef c = control(ui::ControlKind::Entry, "", x, y);
  c.length = length;
  c.picture = picture;
  return c;
}

// An entry for a text field of `width` bytes: it takes `width` characters
// at most, and no more of them than the field keeps whole (an accented
// letter takes two bytes of it).
inline ui::ControlDef field_entry(int x, int y, int width) {
  ui::ControlDef c = entry(x, y, width);
  c.bytes = width;
  return c;
}

enum class Role { Plain, Default, Cancel };

// A button of the windows' usual 47 x 17 dialog units.
inline ui::ControlDef button(std::string text, int x, int y, Role role = Role::Plain) {
  ui::ControlDef c = control(ui::ControlKind::Button, std::move(text), x, y, 47, 17);
  c.default_button = role == Role::Default;
  c.cancel_button = role == Role::Cancel;
  return c;
}

// The library's icon, and the region over it that opens the About window.
inline ui::ControlDef logo(int x, int y) {
  ui::ControlDef c = control(ui::ControlKind::Image, "", x, y);
  c.image = "logo";
  return c;
}
inline ui::ControlDef logo_region(int x, int y) {
  return control(ui::ControlKind::ClickRegion, "", x, y, 18, 16);
}

}  // namespace warden::ui::parts
