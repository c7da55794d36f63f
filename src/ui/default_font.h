// The library's default font, shared by every window of every host
// application of one load, and the step that gives it to a window.
#pragma once

#include "common/library_lock.h"
#include "ui/toolkit.h"

namespace warden::ui {

// Typeface blank at load (then "Arial" from the first window on), size 10,
// colour 0 (black), style 0 (normal).
extern Font default_font GUARDED_BY(library_mutex);

// Gives the window and each of its controls, in control order, the default
// font; a blank typeface becomes "Arial" first, for everyone from then on.
void apply_default_font(Window& window) REQUIRES(library_mutex);

// Bits of the `given` argument of WD_SETDEFAULTFONT.
inline constexpr int32_t kGivenTypeface = 1, kGivenSize = 2, kGivenColour = 4, kGivenStyle = 8;

// Replaces the given parts of the default font (a typeface is cut to 20
// characters); with nothing given, lets the person choose in the font
// dialog "Choose Font", preset with the current default.
void set_default_font(std::string_view typeface, int32_t size, int32_t colour, int32_t style,
                      int32_t given) REQUIRES(library_mutex);

// Back to the font at load (tests).
void reset_default_font() REQUIRES(library_mutex);

}  // namespace warden::ui
