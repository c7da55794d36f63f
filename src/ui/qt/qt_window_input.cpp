// The Qt peer of one Window, its input half: keys, clicks, closing and
// activation turned into the window's events. Kept apart from building and
// syncing because this is where the person's side of the rules lives.
#include <QAbstractButton>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include "ui/qt/qt_window.h"

namespace warden::ui::qt {

void WindowPeer::post(Event event) {
  if (shut_down_) return;
  window_.post(event);
  if (wake_) wake_();
}

int WindowPeer::control_of(QObject* object) const {
  for (QObject* o = object; o && o != this; o = o->parent()) {
    const QVariant n = o->property(kControlPropertyName);
    if (n.isValid()) return n.toInt();
  }
  return 0;
}

bool WindowPeer::registered_key(QKeyEvent* event, QObject* target) {
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  Key key = Key::None;
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (modifiers == Qt::ControlModifier) key = Key::CtrlEnter;
      if (modifiers == Qt::NoModifier) key = Key::Enter;
      break;
    case Qt::Key_Insert:
      if (modifiers == Qt::NoModifier) key = Key::Insert;
      break;
    case Qt::Key_Delete:
      if (modifiers == Qt::NoModifier) key = Key::Delete;
      break;
    case Qt::Key_Space:
      if (modifiers == Qt::NoModifier) key = Key::Space;
      break;
    case Qt::Key_F8:
      if (modifiers == Qt::ControlModifier) key = Key::CtrlF8;
      break;
    default:
      break;
  }
  if (key == Key::None || !window_.wants_key(key)) return false;
  // Keys that edit text stay with the entry being typed in, and Space
  // presses the button that has the focus.
  if ((key == Key::Insert || key == Key::Delete || key == Key::Space) && qobject_cast<QLineEdit*>(target))
    return false;
  if (key == Key::Space && qobject_cast<QAbstractButton*>(target)) return false;
  post(Event{EventKind::AlertKey, control_of(target), 0, key});
  return true;
}

bool WindowPeer::pressed_by_enter(QKeyEvent* event, QObject* target) {
  if (event->key() != Qt::Key_Return && event->key() != Qt::Key_Enter) return false;
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
  // Enter presses the focused button; anywhere else it goes on to the
  // dialog, which gives it to the definition's default button.
  auto* button = qobject_cast<QPushButton*>(target);
  if (!button || !button->isVisible()) return false;
  if (button->isEnabled()) button->click();
  return true;
}

void WindowPeer::escape() {
  for (int n = 1; n <= window_.control_count(); ++n) {
    if (def(n).kind != ControlKind::Button || !def(n).cancel_button) continue;
    auto* button = static_cast<QPushButton*>(widgets_[n - 1]);
    if (button->isEnabled() && button->isVisible()) button->click();
    return;
  }
  if (window_.wants_key(Key::Escape))
    post(Event{EventKind::AlertKey, control_of(focusWidget()), 0, Key::Escape});
  else
    post(Event{EventKind::CloseRequest});
}

bool WindowPeer::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (pressed_by_enter(static_cast<QKeyEvent*>(event), watched)) return true;
      if (registered_key(static_cast<QKeyEvent*>(event), watched)) return true;
      break;
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      const int n = control_of(watched);
      // A list reports its own right clicks, after moving the selection.
      if (mouse->button() == Qt::RightButton && n && def(n).kind != ControlKind::List) {
        post(Event{EventKind::RightClick, n});
        return true;
      }
      break;
    }
    case QEvent::FocusIn:
      // Focus moves that showing the state causes are Qt's, not the person's.
      if (const int n = control_of(watched); n && !shut_down_ && !syncing_) {
        window_.focus(n);
        shown_focus_ = n;
      }
      break;
    default:
      break;
  }
  return QDialog::eventFilter(watched, event);
}

bool WindowPeer::event(QEvent* event) {
  if (event->type() == QEvent::WindowDeactivate) deactivated_ = true;
  if (event->type() == QEvent::WindowActivate && deactivated_) {
    deactivated_ = false;
    post(Event{EventKind::GainFocus});
  }
  return QDialog::event(event);
}

void WindowPeer::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    escape();
    return;
  }
  if (registered_key(event, this)) return;
  QDialog::keyPressEvent(event);
}

void WindowPeer::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::RightButton) {
    post(Event{EventKind::RightClick, 0});
    return;
  }
  QDialog::mousePressEvent(event);
}

void WindowPeer::closeEvent(QCloseEvent* event) {
  event->ignore();
  post(Event{EventKind::CloseRequest});
}

void WindowPeer::done(int) { post(Event{EventKind::CloseRequest}); }

}  // namespace warden::ui::qt
