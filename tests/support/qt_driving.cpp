// Driving the real Qt windows offscreen; see qt_driving.h.
#include "support/qt_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>
#include <cstdlib>

#include <unistd.h>

#include "ui/qt/qt_backend.h"

namespace warden::test {

void when_dialog(const QString& caption, std::function<void(QDialog*)> action) {
  QTimer::singleShot(10, [caption, action] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == caption)
        return action(d);
    when_dialog(caption, action);
  });
}

QLineEdit* entry_at(QDialog* dialog, int x, int y) {
  for (QLineEdit* entry : dialog->findChildren<QLineEdit*>())
    if (entry->pos() == pixels(dialog, x, y)) return entry;
  return nullptr;
}

QPoint pixels(QWidget* dialog, int x, int y) {
  QFontMetrics metrics(dialog->font());
  return QPoint(x * metrics.averageCharWidth() / 4, y * metrics.height() / 8);
}

QSize units(QWidget* dialog, int width, int height) {
  const QPoint p = pixels(dialog, width, height);
  return QSize(p.x(), p.y());
}

void mouse(QWidget* target, QEvent::Type type, QPoint at) {
  const Qt::MouseButtons held =
      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), Qt::LeftButton, held,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void click(QWidget* target, QPoint at) {
  mouse(target, QEvent::MouseButtonPress, at);
  mouse(target, QEvent::MouseButtonRelease, at);
}

void click_at(QDialog* dialog, QPoint at) {
  QWidget* target = dialog->childAt(at);
  if (!target) target = dialog;
  click(target, target->mapFrom(dialog, at));
}

std::filesystem::path screenshot(QWidget* widget, const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / "warden-qt-screens";
  std::filesystem::create_directories(folder);
  const auto file = folder / name;
  EXPECT_TRUE(widget->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
  EXPECT_GT(std::filesystem::file_size(file), 500u) << file;
  return file;
}

OnQtBackend::OnQtBackend(const std::string& folder) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char old[4096] = {};
  if (getcwd(old, sizeof old)) old_folder_ = old;
  EXPECT_EQ(chdir(folder.c_str()), 0) << folder;  // the real backend's working directory
  // As a Qt host does before it calls in: the test drives the windows from
  // timers, which need the application first.
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "warden-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
  }
  ui::install_backend(&ui::qt::backend());
}

OnQtBackend::~OnQtBackend() {
  ui::install_backend(nullptr);
  EXPECT_EQ(chdir(old_folder_.c_str()), 0);
}

}  // namespace warden::test
