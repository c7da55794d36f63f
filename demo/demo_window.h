// The demo's main window: who is logged in, the program areas with their
// action buttons, the last access check, and the Security, Audit and
// Settings menus.
#pragma once

#include <QLabel>
#include <QMainWindow>
#include <vector>

#include "program_areas.h"

namespace demo {

class DemoSession;

class DemoWindow final : public QMainWindow {
  Q_OBJECT

 public:
  explicit DemoWindow(DemoSession& session);

  // Reads the user's name, login, level and workgroup again (after a change
  // of user, for example).
  void refresh_user();

  // What pressing the action's button does: asks the library, shows the answer.
  void check(const ProgramArea& area, const Action& action);

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  QWidget* build_user_box();
  QWidget* build_area_box(const ProgramArea& area, QLabel*& rights_label);
  void build_menus();
  void show_audit_state();

  DemoSession& session_;
  QLabel* name_ = nullptr;
  QLabel* login_ = nullptr;
  QLabel* level_ = nullptr;
  QLabel* workgroup_ = nullptr;
  QLabel* last_check_ = nullptr;
  std::vector<QLabel*> area_rights_;  // in the order of program_areas()
};

}  // namespace demo
