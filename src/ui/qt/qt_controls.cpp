// The small custom controls of the Qt backend (see qt_controls.h).
#include "ui/qt/qt_controls.h"

#include <QMouseEvent>
#include <QPalette>

#include "ui/qt/logo_xpm.h"
#include "ui/qt/qt_convert.h"

namespace warden::ui::qt {

// Remembers a left press in pressed_ and lets the release decide whether the callback runs; the
// filled box next to it paints through its palette instead. Neither widget takes focus, so
// clicking one leaves the keyboard where it was.
ClickRegion::ClickRegion(QWidget* parent, std::function<void()> on_click)
    : QWidget(parent), on_click_(std::move(on_click)) {
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ClickRegion::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  pressed_ = true;
  event->accept();
}

void ClickRegion::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  const bool inside = rect().contains(event->position().toPoint());
  const bool was_pressed = pressed_;
  // The press is cleared and the event accepted before the callback, so nothing of this widget is
  // touched once on_click_ has started.
  pressed_ = false;
  event->accept();
  if (was_pressed && inside && on_click_) on_click_();
}

FilledBox::FilledBox(QWidget* parent) : QFrame(parent) {
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setFrameShape(QFrame::NoFrame);
}

void FilledBox::set_fill(int32_t bgr) {
  // A negative value only turns the painting off; the palette keeps its last colour.
  setAutoFillBackground(bgr >= 0);
  if (bgr < 0) return;
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, to_colour(bgr));
  setPalette(palette);
}

QPixmap resource_pixmap(const std::string& name) {
  if (name == "logo") return QPixmap(logo_xpm);
  if (name.empty()) return {};
  return QPixmap(to_qt(name));
}

}  // namespace warden::ui::qt
