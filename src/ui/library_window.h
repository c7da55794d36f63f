// What every window of the library does right after it opens: take the
// default font, and show the logo region that opens the About window where
// there is one (the compatibility build has none). Beside it, the opening
// of a dialogue's event loop, which every dialogue of the library answers
// alike.
#pragma once

#include "common/library_lock.h"
#include "ui/about.h"
#include "ui/default_font.h"
#include "ui/toolkit.h"

namespace warden::ui {

// `logo_region` is the control number of the window's click region.
inline void dress_library_window(Window& window, int logo_region) REQUIRES(library_mutex) {
  apply_default_font(window);
  prepare_logo_region(window, logo_region);
}

// Opens the window, then dresses it as above.
inline void open_library_window(Window& window, int logo_region) REQUIRES(library_mutex) {
  window.open();
  dress_library_window(window, logo_region);
}

// The first answers of a dialogue's event loop: the window just opened puts
// the focus on `first_field`, regaining the focus redraws the window. True
// when `event` was one of the two and is answered; the dialogue handles
// every other event itself.
inline bool answer_opening(Window& window, const Event& event, int first_field) {
  switch (event.kind) {
    case EventKind::OpenWindow:
      window.focus(first_field);
      return true;
    case EventKind::GainFocus:
      window.display();
      return true;
    default:
      return false;
  }
}

}  // namespace warden::ui
