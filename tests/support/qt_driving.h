// Driving the real Qt windows offscreen as a person would: acting on a
// dialog once it shows, finding its widgets by their text, dialog units in
// pixels, and screenshots kept in <tmp>/warden-qt-screens/<build> for people to see.
#pragma once

#include <QDialog>
#include <QEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "support/fixture.h"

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

// The children of a kind that has no meta-object of its own.
template <typename T>
std::vector<T*> children_of(QWidget* parent) {
  std::vector<T*> out;
  for (QWidget* w : parent->findChildren<QWidget*>())
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  return out;
}

// The entry whose top left corner stands at dialog units (x, y), or null.
QLineEdit* entry_at(QDialog* dialog, int x, int y);

// The pixel position of a dialog-unit point in the dialog's font.
QPoint pixels(QWidget* dialog, int x, int y);

// The pixel size of a dialog-unit size in the dialog's font.
QSize units(QWidget* dialog, int width, int height);

// Sends one left-button mouse event to `target` at its point `at`.
void mouse(QWidget* target, QEvent::Type type, QPoint at);

// A left click on `target` at its point `at`.
void click(QWidget* target, QPoint at);

// Clicks the left mouse button at a point of `dialog`, on whatever is there.
void click_at(QDialog* dialog, QPoint at);

// A key pressed and let go as the keyboard sends it, to the widget of the
// window that has the keyboard's focus (the window itself where none has).
void key(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);

// Runs `action` once the window is the active one, where the keyboard's
// keys go; a window the platform leaves inactive is made active, as a
// click on it would; one that still is not is given the keys all the same,
// and one that closes meanwhile gets nothing.
void when_active(QWidget* window, std::function<void()> action);

// Checks that the window stands inside its screen's available area, or
// at the area's top left corner along a side where it is larger.
void expect_on_screen(QWidget* window);

// Checks that nothing the dialog draws is cut: every child inside the
// dialog (and inside its parent), each text within its widget's room for
// text in the widget's own font, each list header and visible cell within
// its column, each entry showing the widest text it takes whole with no
// other control over it, and a full page of a list filling it
// (`full_page`: the list holds more records than a page).
void expect_fits(QDialog* dialog, bool full_page);

// Saves a picture of the widget; fails the test when it cannot.
std::filesystem::path screenshot(QWidget* widget, const std::string& name);

// The folder screenshots go to, made when missing: <tmp>/warden-qt-screens/
// then the library build and driver of this run ("16", "10-postgresql").
std::filesystem::path screenshot_folder();

// For a test's whole life: the real Qt backend installed (offscreen) and the
// working directory at `folder`, where its Warden.Ini is; both put back after.
class OnQtBackend {
 public:
  explicit OnQtBackend(const std::string& folder);
  ~OnQtBackend();
  OnQtBackend(const OnQtBackend&) = delete;
  OnQtBackend& operator=(const OnQtBackend&) = delete;

 private:
  std::string old_folder_;
};

// The common fixture on the real Qt backend instead of the headless one.
class QtWardenTest : public WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    on_qt_.emplace(work);
  }
  void TearDown() override {
    on_qt_.reset();
    WardenTest::TearDown();
  }

 private:
  std::optional<OnQtBackend> on_qt_;
};

}  // namespace warden::test
