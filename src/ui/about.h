// The About window, opened from the logo of every library window (the
// compatibility build has none).
#pragma once

#include "common/build_variant.h"
#include "ui/toolkit.h"

namespace warden::ui {

// The compatibility build has no About window: its windows show the logo
// without the region that opens it.
inline constexpr bool about_window_available = !compatibility_build;

// Hides a window's logo region where there is no About window.
inline void prepare_logo_region(Window& window, int region) {
  if (!about_window_available) window.hide(region);
}

WindowDef about_window_definition();

// Shows "About Warden" until its OK button is pressed or it is closed.
// Nothing is read or written.
void show_about();

}  // namespace warden::ui
