// warden-demo: a host application of Warden. It logs its user in before it
// shows anything, then offers its program areas as far as the user's rights
// go; see usage_text() for the command line.
#include <QApplication>
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "demo_session.h"
#include "demo_window.h"
#include "program_areas.h"
#include "smoke_run.h"

namespace {

bool has_display() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
    const char* value = std::getenv(name);
    if (value && *value) return true;
  }
  return false;
}

// Shows the window offscreen after one check, so the picture has an answer in it.
int save_screenshot(demo::DemoWindow& window, const std::string& file) {
  window.show();
  const demo::ProgramArea& orders = demo::program_areas().front();
  window.check(orders, orders.actions.at(1));
  QApplication::processEvents();
  if (!window.grab().save(QString::fromStdString(file))) {
    std::fprintf(stderr, "Could not save the screenshot to %s\n", file.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const auto line = demo::parse_command_line(std::vector<std::string>(argv + 1, argv + argc), error);
  if (!line) {
    std::fprintf(stderr, "warden-demo: %s\n%s", error.c_str(), demo::usage_text());
    return 2;
  }
  if (line->help) {
    std::fputs(demo::usage_text(), stdout);
    return 0;
  }
  if (!has_display()) {
    std::fputs("warden-demo: no display; without one, run with QT_QPA_PLATFORM=offscreen --smoke\n", stderr);
    return 1;
  }

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Warden Demo"));
  // The library's own windows come and go before ours; closing ours ends the program.
  QApplication::setQuitOnLastWindowClosed(false);

  demo::DemoSession session(line->application_name, line->login_options);
  if (session.outcome() == demo::LoginOutcome::refused) {
    std::fputs("Login cancelled or refused.\n", stderr);
    return 1;
  }
  if (session.outcome() == demo::LoginOutcome::no_users_yet) {
    std::puts("No users have access yet: running with every right.");
    std::fflush(stdout);
  }

  if (line->smoke) {
    demo::run_smoke_checks(session);
    return 0;
  }
  demo::DemoWindow window(session);
  if (!line->screenshot_file.empty()) return save_screenshot(window, line->screenshot_file);
  window.show();
  return QApplication::exec();
}
