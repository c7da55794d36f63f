// The Security menu's entries. An entry names its text and what it does with
// the session and the main window; adding one is one line in the table.
#include "security_menu.h"

#include <functional>
#include <vector>

#include "demo_session.h"
#include "demo_window.h"
#include "warden/warden.hpp"

namespace demo {
namespace {

struct SecurityEntry {
  const char* text;
  std::function<void(DemoSession&, DemoWindow&)> run;
};

const std::vector<SecurityEntry>& security_entries() {
  static const std::vector<SecurityEntry> entries = {
      {"Change &Password...",
       [](DemoSession& s, DemoWindow&) { warden::change_password(s.application()); }},
      {"&Switch User...",
       [](DemoSession& s, DemoWindow& window) {
         warden::change_login(s.application());
         window.refresh_user();
       }},
      {"Lock &Screen", [](DemoSession& s, DemoWindow&) { warden::lock_screen(s.application()); }},
      {"&Log out and exit", [](DemoSession&, DemoWindow& window) { window.close(); }},
  };
  return entries;
}

}  // namespace

void fill_security_menu(QMenu& menu, DemoSession& session, DemoWindow& window) {
  for (const SecurityEntry& entry : security_entries()) {
    QObject::connect(menu.addAction(QString::fromUtf8(entry.text)), &QAction::triggered, &window,
                     [&session, &window, &entry] { entry.run(session, window); });
  }
}

}  // namespace demo
