// Driving the real Qt windows offscreen as a person would: acting on a
// dialog once it shows, finding its widgets by their text, dialog units in
// pixels, and screenshots kept in <tmp>/warden-qt-screens for people to see.
#pragma once

#include <QDialog>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <string>

namespace warden::test {

// Runs `action` on the visible top-level dialog captioned `caption` as soon
// as it shows (from inside the loop of whichever window waits then).
void when_dialog(const QString& caption, std::function<void(QDialog*)> action);

// The first child of `parent` of type T whose text() is `text`, or null.
template <typename T>
T* child_with_text(QWidget* parent, const QString& text) {
  for (T* w : parent->findChildren<T*>())
    if (w->text() == text) return w;
  return nullptr;
}

// The entry whose top left corner stands at dialog units (x, y), or null.
QLineEdit* entry_at(QDialog* dialog, int x, int y);

// The pixel position of a dialog-unit point in the dialog's font.
QPoint pixels(QWidget* dialog, int x, int y);

// Clicks the left mouse button at a point of `dialog`, on whatever is there.
void click_at(QDialog* dialog, QPoint at);

// Saves a picture of the widget; fails the test when it cannot.
std::filesystem::path screenshot(QWidget* widget, const std::string& name);

}  // namespace warden::test
