// The demo's main window. Every button asks the library afresh: rights are
// changed by supervisors at other stations while the program runs.
#include "demo_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QVBoxLayout>

#include "demo_session.h"
#include "security_menu.h"
#include "warden/warden.hpp"

namespace demo {
namespace {

// Builds the main window around a running DemoSession and fills its labels from what the session
// answers. A button press goes through check(), which asks for the area's rights, shows the report
// and may update the area's own label. The audit entries switch logging in the session and then
// show the state it reports. The session is held by reference, so it must outlive the window;
// closing the window ends the session and the event loop.
QString text(const std::string& value) { return QString::fromStdString(value); }

QLabel* value_label(QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont bold = label->font();
  bold.setBold(true);
  label->setFont(bold);
  return label;
}

}  // namespace

// The order matters: build_user_box() creates the labels that refresh_user() writes to, so the
// refresh comes after it. The area boxes get their parent when their layout joins the central
// widget's.
DemoWindow::DemoWindow(DemoSession& session) : session_(session) {
  setWindowTitle(QStringLiteral("Warden Demo"));
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);

  if (session_.outcome() == LoginOutcome::no_users_yet) {
    auto* banner = new QLabel(QStringLiteral("No users have access yet: running with every right."), central);
    banner->setStyleSheet(QStringLiteral(
        "QLabel { background: #fff4c2; border: 1px solid #d8b400; padding: 6px; }"));
    layout->addWidget(banner);
  }
  layout->addWidget(build_user_box());

  auto* areas = new QHBoxLayout;
  for (const ProgramArea& area : program_areas()) {
    QLabel* rights = nullptr;
    areas->addWidget(build_area_box(area, rights));
    // check() finds an area's label by the area's index in program_areas(), so there must be one
    // entry per area, in table order.
    area_rights_.push_back(rights);
  }
  layout->addLayout(areas);

  auto* last_box = new QGroupBox(QStringLiteral("Last access check"), central);
  auto* last_layout = new QVBoxLayout(last_box);
  last_check_ = new QLabel(QStringLiteral("Press an action to ask Warden what you may do."), last_box);
  last_check_->setWordWrap(true);
  last_check_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  last_layout->addWidget(last_check_);
  layout->addWidget(last_box);
  layout->addStretch();

  setCentralWidget(central);
  build_menus();
  refresh_user();
  show_audit_state();
  statusBar()->addPermanentWidget(new QLabel(QStringLiteral("Warden %1").arg(warden::version())));
  setMinimumWidth(640);
}

// The application line is written once, as the session keeps its number; the other four labels
// stay blank until refresh_user() fills them.
QWidget* DemoWindow::build_user_box() {
  auto* box = new QGroupBox(QStringLiteral("Logged in"));
  auto* form = new QFormLayout(box);
  QLabel* application = value_label(box);
  application->setText(QStringLiteral("%1 (number %2)")
                           .arg(text(session_.application_name()))
                           .arg(session_.application()));
  form->addRow(QStringLiteral("Application:"), application);
  name_ = value_label(box);
  login_ = value_label(box);
  level_ = value_label(box);
  workgroup_ = value_label(box);
  form->addRow(QStringLiteral("Name:"), name_);
  form->addRow(QStringLiteral("Login:"), login_);
  form->addRow(QStringLiteral("Level:"), level_);
  form->addRow(QStringLiteral("Workgroup:"), workgroup_);
  return box;
}

// Hands the new rights label back through `rights_label`, for the constructor to store.
QWidget* DemoWindow::build_area_box(const ProgramArea& area, QLabel*& rights_label) {
  auto* box = new QGroupBox(text(area.name));
  auto* column = new QVBoxLayout(box);
  for (const Action& action : area.actions) {
    auto* button = new QPushButton(text(action.label), box);
    // The lambda keeps references to the area and action, not copies. They stay valid because the
    // table is a static that lives until the program ends, and check() relies on the area's
    // address.
    connect(button, &QPushButton::clicked, this, [this, &area, &action] { check(area, action); });
    column->addWidget(button);
  }
  column->addStretch();
  rights_label = new QLabel(QStringLiteral("Rights: not asked yet"), box);
  column->addWidget(rights_label);
  return box;
}

void DemoWindow::build_menus() {
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  // Exit only closes the window, so it takes the same path through closeEvent() as the title bar's
  // close button.
  connect(file->addAction(QStringLiteral("E&xit")), &QAction::triggered, this, &QWidget::close);

  fill_security_menu(*menuBar()->addMenu(QStringLiteral("&Security")), session_, *this);

  QMenu* audit = menuBar()->addMenu(QStringLiteral("&Audit"));
  QAction* refusals = audit->addAction(QStringLiteral("Log &refusals"));
  refusals->setCheckable(true);
  // The status bar is redrawn from the session, not from `on`, because the session ignores a
  // switch that changes nothing or comes after its end.
  connect(refusals, &QAction::toggled, this, [this](bool on) {
    session_.log_refusals(on);
    show_audit_state();
  });
  QAction* uses = audit->addAction(QStringLiteral("Log &uses"));
  uses->setCheckable(true);
  connect(uses, &QAction::toggled, this, [this](bool on) {
    session_.log_uses(on);
    show_audit_state();
  });

  QMenu* settings = menuBar()->addMenu(QStringLiteral("Se&ttings"));
  connect(settings->addAction(QStringLiteral("Window &font...")), &QAction::triggered, this,
          [] { warden::choose_default_font(); });
}

void DemoWindow::show_audit_state() {
  auto state = [](bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); };
  statusBar()->showMessage(QStringLiteral("Audit: refusals %1, uses %2")
                               .arg(state(session_.logging_refusals()))
                               .arg(state(session_.logging_uses())));
}

// The outcome is fixed at login, so `nobody` stays true even after a user has been switched in.
// The placeholders therefore also require an empty name or login, and a real user's text replaces
// them.
void DemoWindow::refresh_user() {
  const bool nobody = session_.outcome() == LoginOutcome::no_users_yet;
  const std::string name = session_.user_name();
  const std::string login = session_.user_login();
  name_->setText(name.empty() && nobody ? QStringLiteral("(nobody: no users yet)") : text(name));
  login_->setText(login.empty() && nobody ? QStringLiteral("(none)") : text(login));
  const int32_t level = session_.level();
  level_->setText(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(level_word(level))).arg(level));
  workgroup_->setText(QString::number(session_.workgroup()));
}

void DemoWindow::check(const ProgramArea& area, const Action& action) {
  const int32_t rights = session_.rights(area.name, action.supervisors_only);
  const QString report = text(check_report(area, action, rights));
  last_check_->setText(report);
  // The area is recognised by its address, so it must be an element of program_areas(); a copy
  // would match no label. A Supervisors-only answer comes from a different question to the
  // library, so it appears in the report but leaves the area's rights label alone.
  for (size_t i = 0; i < program_areas().size(); ++i)
    if (&program_areas()[i] == &area && !action.supervisors_only)
      area_rights_[i]->setText(QStringLiteral("Rights: %1").arg(text(rights_hex(rights))));
}

void DemoWindow::closeEvent(QCloseEvent* event) {
  // Logs out while the program is still fully running. The session's destructor calls end() again
  // later, which then does nothing.
  session_.end();
  event->accept();
  // main() turns off quitting on the last closed window, so without this call the event loop would
  // go on with no window.
  QApplication::quit();
}

}  // namespace demo
