// The real toolkit backend: Qt 6 Widgets.
//
// A Window becomes a QDialog built from its definition (dialog units turned
// into pixels with the window font's average character size); wait() runs a
// nested event loop until the window has an event. A QApplication is
// created on first use when the host has none.
#pragma once

#include "ui/toolkit.h"

namespace warden::ui::qt {

// The process-wide Qt backend.
Backend& backend();

// True when Qt can show windows here (a display, or QT_QPA_PLATFORM set).
bool display_available();

}  // namespace warden::ui::qt
