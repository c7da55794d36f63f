// The real toolkit backend: Qt 6 Widgets.
//
// A Window becomes a QDialog built from its definition (dialog units turned
// into pixels with the window font's average character size); wait() runs a
// nested event loop until the window has an event. A QApplication is
// created when a window or box is first shown and the host has none, and
// only on the process's main thread where a display can be opened.
#pragma once

#include "ui/toolkit.h"

namespace warden::ui::qt {

// The process-wide Qt backend.
Backend& backend();

}  // namespace warden::ui::qt
