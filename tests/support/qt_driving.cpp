// Driving the real Qt windows offscreen; see qt_driving.h.
#include "support/qt_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTimer>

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

void click_at(QDialog* dialog, QPoint at) {
  QWidget* target = dialog->childAt(at);
  if (!target) target = dialog;
  const QPointF local(target->mapFrom(dialog, at));
  const QPointF global(dialog->mapToGlobal(at));
  QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(target, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(target, &release);
}

std::filesystem::path screenshot(QWidget* widget, const std::string& name) {
  const auto folder = std::filesystem::temp_directory_path() / "warden-qt-screens";
  std::filesystem::create_directories(folder);
  const auto file = folder / name;
  EXPECT_TRUE(widget->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
  EXPECT_GT(std::filesystem::file_size(file), 500u) << file;
  return file;
}

}  // namespace warden::test
