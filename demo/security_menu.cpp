// The Security menu's entries. An entry names its text and what it does with
// the session and the main window; adding one is one line in the table.
#include "security_menu.h"

#include <functional>
#include <vector>

#include "demo_session.h"
#include "demo_window.h"
#include "program_areas.h"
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
      {"&Users...",
       [](DemoSession& s, DemoWindow& window) {
         warden::operator_browse(s.application());
         window.refresh_user();
       }},
      {"&Log out and exit", [](DemoSession&, DemoWindow& window) { window.close(); }},
  };
  return entries;
}

// The right titles of an area for the set-access window: its actions in
// bit order, "|" between them (bit 0, using the area, is the first).
std::string right_titles(const ProgramArea& area) {
  std::vector<std::string> titles;
  for (const Action& action : area.actions) {
    if (action.supervisors_only) continue;
    if (titles.size() <= static_cast<size_t>(action.bit)) titles.resize(action.bit + 1);
    if (titles[action.bit].empty()) titles[action.bit] = action.label;
  }
  std::string joined;
  for (size_t i = 0; i < titles.size(); ++i) joined += (i ? "|" : "") + titles[i];
  return joined;
}

}  // namespace

void fill_security_menu(QMenu& menu, DemoSession& session, DemoWindow& window) {
  for (const SecurityEntry& entry : security_entries()) {
    QObject::connect(menu.addAction(QString::fromUtf8(entry.text)), &QAction::triggered, &window,
                     [&session, &window, &entry] { entry.run(session, window); });
  }
  QMenu* rights = menu.addMenu(QStringLiteral("Set &Access"));
  for (const ProgramArea& area : program_areas()) {
    QObject::connect(rights->addAction(QString::fromStdString(area.name + "...")), &QAction::triggered,
                     &window, [&session, &area] {
                       warden::set_access(session.application(), area.name, right_titles(area));
                     });
  }
}


}  // namespace demo
