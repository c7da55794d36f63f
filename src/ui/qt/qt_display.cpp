// Display probing; see qt_display.h.
#include "ui/qt/qt_display.h"

#include <dlfcn.h>

#include <QDir>
#include <QLibraryInfo>
#include <cstdlib>
#include <string_view>

namespace warden::ui::qt {
namespace {

// Tries a real connection to the X or Wayland display and closes it again, so that the answer is
// known before a QApplication exists. The probe either checks the platform the environment names
// or tries X first and Wayland second, and records the one that worked. An unset variable and an
// empty one count as the same throughout.
std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

// Connects to the X server of DISPLAY with libxcb, as Qt's xcb plugin does.
bool x_reachable() {
  if (env("DISPLAY").empty()) return false;
  void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
  if (!xcb) return false;
  using Connect = void* (*)(const char*, int*);
  using HasError = int (*)(void*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
  auto has_error = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
  bool ok = false;
  // A library that lacks one of the three functions counts as unreachable, as no pointer is called
  // unchecked.
  if (connect && has_error && disconnect) {
    void* connection = connect(nullptr, nullptr);
    // xcb_connect reports failure through the error call, not by returning null, and even a failed
    // connection has to be disconnected to free it.
    ok = connection && has_error(connection) == 0;
    if (connection) disconnect(connection);
  }
  // The library is closed only after the disconnect, since that function lives in it.
  dlclose(xcb);
  return ok;
}

// Qt has no Wayland platform unless its plugin is installed.
bool wayland_plugin_installed() {
  const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
  // A missing plugin directory gives an empty list too, and so counts as not installed.
  return !platforms.entryList({QStringLiteral("*wayland*")}, QDir::Files).isEmpty();
}

bool wayland_reachable() {
  if (env("WAYLAND_DISPLAY").empty() || !wayland_plugin_installed()) return false;
  void* client = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
  if (!client) return false;
  using Connect = void* (*)(const char*);
  using Disconnect = void (*)(void*);
  auto connect = reinterpret_cast<Connect>(dlsym(client, "wl_display_connect"));
  auto disconnect = reinterpret_cast<Disconnect>(dlsym(client, "wl_display_disconnect"));
  bool ok = false;
  if (connect && disconnect) {
    void* display = connect(nullptr);
    // Unlike xcb, the Wayland client library returns null when it cannot connect.
    ok = display != nullptr;
    if (display) disconnect(display);
  }
  dlclose(client);
  return ok;
}

}  // namespace

DisplayProbe probe_display() {
  DisplayProbe probe;
  const std::string named = env("QT_QPA_PLATFORM");
  if (!named.empty()) {
    // Qt tries the first of a ";" list first; its options follow a ":".
    const std::string first = named.substr(0, named.find_first_of(";:"));
    if (first == "xcb")
      probe.reachable = x_reachable();
    else if (std::string_view(first).starts_with("wayland"))
      probe.reachable = wayland_reachable();
    else
      probe.reachable = true;
    // platform stays empty on this path, so Qt reads the variable itself. For "wayland-egl;xcb"
    // only "wayland-egl" is probed.
    if (!probe.reachable) probe.why = "the display of the platform \"" + first + "\" cannot be opened";
    return probe;
  }
  if (x_reachable()) {
    probe.reachable = true;
    // The platform that was tested is named, so the QApplication does not choose a different one
    // that was never tried.
    probe.platform = "xcb";
  } else if (wayland_reachable()) {
    probe.reachable = true;
    probe.platform = "wayland";
  } else if (env("DISPLAY").empty() && env("WAYLAND_DISPLAY").empty()) {
    probe.why = "there is no display (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else {
    probe.why = "the display cannot be opened (DISPLAY=\"" + env("DISPLAY") + "\", WAYLAND_DISPLAY=\"" +
                env("WAYLAND_DISPLAY") + "\")";
  }
  return probe;
}

}  // namespace warden::ui::qt
