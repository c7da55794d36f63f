// What every window of the library does right after it opens: take the
// default font, and show the logo region that opens the About window where
// there is one (the compatibility build has none).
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

}  // namespace warden::ui
