// The default font and its setting; see default_font.h.
#include "ui/default_font.h"

#include "common/text.h"

namespace warden::ui {

namespace {
constexpr size_t kTypefaceWidth = 20;
std::string cut_typeface(std::string_view typeface) {
  return std::string(clip(text_prefix(typeface, kTypefaceWidth)));
}
}  // namespace

Font default_font GUARDED_BY(library_mutex){"", 10, 0, 0};

// The Arial fallback is written into the shared default, not only into this window, so a later
// font dialog is preset with it too.
void apply_default_font(Window& window) {
  if (clip(default_font.typeface).empty()) default_font.typeface = "Arial";
  window.set_font(default_font);
  for (int n = 1; n <= window.control_count(); ++n) window.set_control_font(n, default_font);
}

void set_default_font(std::string_view typeface, int32_t size, int32_t colour, int32_t style,
                      int32_t given) {
  // With no bit set the other arguments are ignored, and a cancelled dialog leaves the default as
  // it was.
  if (given == 0) {
    if (auto chosen = backend().font_dialog("Choose Font", default_font)) {
      default_font = *chosen;
      // The dialog's typeface gets the same cut as one passed in.
      default_font.typeface = cut_typeface(chosen->typeface);
    }
    return;
  }
  // Each bit is tested on its own: 5 (1 + 4) replaces typeface and colour and keeps size and
  // style.
  if (given & kGivenTypeface) default_font.typeface = cut_typeface(typeface);
  if (given & kGivenSize) default_font.size = static_cast<int16_t>(size);
  if (given & kGivenColour) default_font.colour = colour;
  if (given & kGivenStyle) default_font.style = static_cast<int16_t>(style);
}

void reset_default_font() { default_font = Font{"", 10, 0, 0}; }

}  // namespace warden::ui
