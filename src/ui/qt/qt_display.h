// Whether Qt could open its display here, found out without asking Qt.
//
// Qt ends the process (abort) when its platform cannot connect, as with a
// DISPLAY that names an X server that is gone, the usual case over ssh or
// sudo. So before the library makes a QApplication it connects to the
// display itself, through the same client libraries Qt's platform plugins
// load (opened at run time, so nothing is linked for it).
#pragma once

#include <string>

namespace warden::ui::qt {

struct DisplayProbe {
  bool reachable = false;
  // The platform a QApplication must be told to use ("-platform"), when
  // the environment does not name one; empty to leave Qt's choice.
  std::string platform;
  // Why not, when not reachable.
  std::string why;
};

// Probes the platform that QT_QPA_PLATFORM names, or else the X display of
// DISPLAY, then the Wayland display of WAYLAND_DISPLAY. Platforms that need
// no display server (offscreen, minimal, vnc, ...) count as reachable.
DisplayProbe probe_display();

}  // namespace warden::ui::qt
