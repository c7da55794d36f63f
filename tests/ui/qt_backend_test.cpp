// The real Qt backend, run offscreen: windows are built at their dialog-unit
// places with the right texts and fonts, what a person does to the widgets
// becomes the window's events and state, the list shows exactly the engine's
// page and reports scrolling instead of scrolling, and the standard dialogs
// answer with the toolkit's values. Actions are scheduled with zero-delay
// timers, which run inside the nested loop of the next accept().
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontDialog>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QValidator>
#include <QWheelEvent>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>

#include "support/qt_driving.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_widget_lookup.h"
#include "ui/qt/qt_list.h"
#include "ui/toolkit.h"

namespace warden::ui {
namespace {

using qt::ListControl;

// Runs `action` on the first shown top-level widget of type T, once the
// dialog that shows it is running its own loop.
template <typename T>
void when_shown(std::function<void(T*)> action) {
  // The action is copied into the timer's callback because the caller's copy may be gone when it
  // fires. If no visible T exists yet, the function schedules itself again, so it keeps trying for
  // as long as an event loop runs. Once a widget is found the action runs a single time. Locals
  // that the action captures by reference must live until then.
  QTimer::singleShot(0, [action] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* t = qobject_cast<T*>(w); t && t->isVisible()) return action(t);
    when_shown<T>(action);
  });
}

void press_key(QWidget* target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier,
               const QString& text = {}) {
  // sendEvent delivers at once, so the press has been fully handled before the release is built.
  // The text matters for entries: a line edit inserts the event's text, not its key code.
  QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
  QApplication::sendEvent(target, &press);
  QKeyEvent release(QEvent::KeyRelease, key, modifiers, text);
  QApplication::sendEvent(target, &release);
}

void mouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  // Qt reports the buttons held after the event, so a release carries none, while a press or a
  // move carries the button. A drag depends on this, since a move without a held button is only
  // hovering.
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
  QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, held, Qt::NoModifier);
  QApplication::sendEvent(target, &event);
}

void click(QWidget* target, QPoint at, Qt::MouseButton button = Qt::LeftButton) {
  mouse(target, QEvent::MouseButtonPress, at, button);
  mouse(target, QEvent::MouseButtonRelease, at, button);
}

// The next event, with an action run while the window waits for it. The
// action must be what produces the event: it must have run by then.
Event next(Window& window, std::function<void()> action = {}) {
  // The timer lives on the stack, so an action that hasn't fired when accept() returns is dropped
  // with it and can't run later against dead references.
  QTimer timer;
  bool ran = false;
  if (action) {
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      ran = true;
      action();
    });
    // A zero-delay timer fires only from a running event loop, so the action starts inside
    // accept(), after the window has brought its widgets up to date.
    timer.start(0);
  }
  // An event already in the queue comes back without a wait, and then ran stays false. Tests must
  // therefore take every queued event before they pass a new action.
  std::optional<Event> event = window.accept();
  EXPECT_TRUE(event.has_value());
  if (action) {
    EXPECT_TRUE(ran) << "an event was already waiting";
  }
  return event.value_or(Event{EventKind::CloseDown});
}

// The parameters are ordered by how often the tests give them; Font itself takes the colour before
// the style. A colour has red in its lowest byte: 0x0000ff is expected on screen as QColor(255, 0,
// 0).
Font arial(int size, int style = 0, int colour = 0) { return Font{"Arial", size, colour, style}; }

ControlDef control(ControlKind kind, int x, int y, int width = 0, int height = 0, std::string text = {}) {
  ControlDef c;
  c.kind = kind;
  c.x = x;
  c.y = y;
  c.width = width;
  c.height = height;
  c.text = std::move(text);
  return c;
}

template <typename F>
ControlDef with(ControlDef c, F change) {
  // The control is taken by value and handed back, so one definition can be adjusted in place
  // inside an initializer list.
  change(c);
  return c;
}

// One of every control kind, at known places (control numbers in comments).
WindowDef every_control() {
  using K = ControlKind;
  WindowDef d;
  d.caption = "Every Control";
  d.width = 200;
  d.height = 150;
  d.font = arial(10);
  // The place in this list is the control's number, and the tests use these numbers directly. A
  // new control belongs at the end, or the numbers after it, including the radios' option_box,
  // have to be changed too.
  d.controls = {
      control(K::Prompt, 10, 8, 0, 0, "&Login"),                                          // 1
      with(control(K::Entry, 50, 6, 60, 12), [](ControlDef& c) { c.length = 8; }),        // 2
      with(control(K::Prompt, 10, 24, 0, 0, "Amount"),                                    // 3
           [](ControlDef& c) { c.font = arial(12, kWeightBold | kItalic, 0x0000ff); }),
      with(control(K::Entry, 50, 22), [](ControlDef& c) {                                 // 4
        c.picture = Picture::Number;
        // For a number the length counts digits and not the sign: -12345 is accepted and 123456
        // refused.
        c.length = 5;
      }),
      with(control(K::Entry, 50, 38, 60, 12), [](ControlDef& c) {                         // 5
        c.picture = Picture::Password;
        c.length = 12;
      }),
      control(K::OptionBox, 10, 54, 80, 40, "Level"),                                     // 6
      with(control(K::Radio, 16, 64, 0, 0, "Low"), [](ControlDef& c) { c.option_box = 6; }),   // 7
      with(control(K::Radio, 16, 76, 0, 0, "High"), [](ControlDef& c) { c.option_box = 6; }),  // 8
      with(control(K::DropList, 100, 6, 60, 12),                                          // 9
           [](ControlDef& c) { c.items = {"Alpha", "Beta", "Gamma"}; }),
      with(control(K::List, 100, 24, 95, 70), [](ControlDef& c) {                         // 10
        c.columns = {{"Name", 45, 0, false}, {"Code", 30, 0, true}};
        c.groups = {{"User"}};
        c.rows = 4;
      }),
      with(control(K::Image, 182, 134), [](ControlDef& c) { c.image = "logo"; }),         // 11
      control(K::ClickRegion, 182, 134, 18, 16),                                          // 12
      with(control(K::Box, 0, 100, 200, 4), [](ControlDef& c) { c.fill_colour = 0x0000ff; }),  // 13
      with(control(K::Button, 40, 112, 47, 17, "OK"), [](ControlDef& c) { c.default_button = true; }),  // 14
      with(control(K::Button, 100, 112, 47, 17, "Cancel"),                                // 15
           [](ControlDef& c) { c.cancel_button = true; }),
  };
  return d;
}

class QtBackendTest : public ::testing::Test {
 protected:
  // The last argument 0 keeps a platform already set in the environment, so the tests can also be
  // run on a real display. Qt reads the variable when the application object is created, so it has
  // to be set before that.
  static void SetUpTestSuite() { setenv("QT_QPA_PLATFORM", "offscreen", 0); }
  // The backend is installed for each test and removed after it, so one has to be in place before
  // any window is opened or message box shown.
  void SetUp() override { install_backend(&qt::backend()); }
  void TearDown() override { install_backend(nullptr); }

  // The pixel rectangle of a dialog-unit rectangle in Arial 10.
  static QRect pixels(int x, int y, int width, int height) {
    // A horizontal unit is a quarter of the average character width and a vertical one an eighth
    // of the font's height. The product is taken before the division to lose as little as
    // possible: with an average width of 7, 10 units are 70 / 4 = 17 pixels. The font is fixed, so
    // this fits only windows in Arial 10.
    QFont font("Arial");
    font.setPointSize(10);
    QFontMetrics metrics(font);
    const int w = metrics.averageCharWidth(), h = metrics.height();
    return QRect(x * w / 4, y * h / 8, width * w / 4, height * h / 8);
  }
};

template <typename T>
T* widget(Window& window, int control) {
  // The cast fails for a control of another widget class as well as for a missing one. EXPECT is
  // used because ASSERT can't stand in a function that returns a value.
  auto* w = dynamic_cast<T*>(qt::widget_for(window, control));
  EXPECT_NE(w, nullptr) << "control " << control;
  return w;
}

TEST_F(QtBackendTest, WindowIsBuiltFromItsDefinitionAtDialogUnitPlaces) {
  std::string why;
  EXPECT_TRUE(qt::backend().can_show_windows(why)) << why;
  Window window(every_control());
  window.open();
  QDialog* dialog = qt::dialog_for(window);
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_EQ(dialog->windowTitle(), "Every Control");
  // The definition's size at least, grown to hold every control with a margin.
  EXPECT_GE(dialog->width(), pixels(0, 0, 200, 150).width());
  EXPECT_GE(dialog->height(), pixels(0, 0, 200, 150).height());
  // Only direct children are checked, because a child's geometry is relative to its parent: a
  // radio's would be measured from its box and not from the dialog.
  for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    EXPECT_TRUE(dialog->rect().contains(child->geometry())) << child->metaObject()->className();
  EXPECT_EQ(dialog->font().family(), "Arial");
  EXPECT_EQ(dialog->font().pointSize(), 10);

  // Controls with a size sit exactly on their rectangle; the others start
  // at their place with their natural size. An entry is wider than its
  // size where the widest text it takes needs it; what starts right of its
  // dialog units on its rows moves along (the list, right of the number
  // entry), what starts inside them stays (the drop list).
  for (int n : {6, 9, 12, 13, 14, 15}) {
    // The expected place comes from the window's own copy of the definition, so the numbers in
    // every_control() can change without touching this check.
    const ControlDef& c = window.control_def(n);
    EXPECT_EQ(qt::widget_for(window, n)->geometry(), pixels(c.x, c.y, c.width, c.height)) << "control " << n;
  }
  for (int n : {2, 5}) {
    const ControlDef& c = window.control_def(n);
    const QRect at = qt::widget_for(window, n)->geometry();
    EXPECT_EQ(at.topLeft(), pixels(c.x, c.y, 0, 0).topLeft()) << "control " << n;
    EXPECT_EQ(at.height(), pixels(c.x, c.y, c.width, c.height).height()) << "control " << n;
    // Only the width may grow. The left, top and height stay those of the definition.
    EXPECT_GE(at.width(), pixels(c.x, c.y, c.width, c.height).width()) << "control " << n;
  }
  {
    // The list may differ in x alone. It starts at 100 units and the number entry at 50, but the
    // entry has no width of its own and takes what its text needs, so the list has to clear its
    // right edge.
    const ControlDef& c = window.control_def(10);
    const QRect at = qt::widget_for(window, 10)->geometry();
    EXPECT_EQ(at.size(), pixels(c.x, c.y, c.width, c.height).size());
    EXPECT_EQ(at.y(), pixels(c.x, c.y, 0, 0).y());
    EXPECT_GT(at.x(), qt::widget_for(window, 4)->geometry().right()) << "the list over the number entry";
  }
  for (int n : {1, 3, 4, 11})
    EXPECT_EQ(qt::widget_for(window, n)->pos(), pixels(window.control_def(n).x, window.control_def(n).y, 0, 0).topLeft())
        << "control " << n;
  // Radios lie in their box, at their window place.
  auto* low = widget<QRadioButton>(window, 7);
  EXPECT_EQ(low->parentWidget(), qt::widget_for(window, 6));
  // The radio's own position counts from the box, which starts at (10, 54), while the definition
  // gives (16, 64) from the window. mapTo brings both to the same origin.
  EXPECT_EQ(low->mapTo(dialog, QPoint(0, 0)), pixels(16, 64, 0, 0).topLeft());

  // Texts, pictures and fonts.
  auto* login_prompt = widget<QLabel>(window, 1);
  // The ampersand stays in the text, as Qt uses it to mark the shortcut letter. The shortcut moves
  // the focus to the buddy, which is the entry that follows the prompt.
  EXPECT_EQ(login_prompt->text(), "&Login");
  EXPECT_EQ(login_prompt->buddy(), qt::widget_for(window, 2));
  auto* amount = widget<QLabel>(window, 3);
  EXPECT_EQ(amount->font().family(), "Arial");
  EXPECT_EQ(amount->font().pointSize(), 12);
  EXPECT_TRUE(amount->font().bold());
  EXPECT_TRUE(amount->font().italic());
  EXPECT_EQ(amount->palette().color(QPalette::WindowText), QColor(255, 0, 0));
  EXPECT_EQ(widget<QLabel>(window, 1)->font().pointSize(), 10);

  EXPECT_EQ(widget<QLineEdit>(window, 2)->maxLength(), 8);
  auto* number = widget<QLineEdit>(window, 4);
  // validate() takes the text and the cursor by reference, so both must be variables.
  QString typed = "-12345";
  int cursor = 0;
  EXPECT_EQ(number->validator()->validate(typed, cursor), QValidator::Acceptable);
  typed = "123456";
  EXPECT_EQ(number->validator()->validate(typed, cursor), QValidator::Invalid);
  typed = "12a";
  EXPECT_EQ(number->validator()->validate(typed, cursor), QValidator::Invalid);
  EXPECT_EQ(widget<QLineEdit>(window, 5)->echoMode(), QLineEdit::Password);
  EXPECT_EQ(widget<QLineEdit>(window, 5)->maxLength(), 12);

  EXPECT_EQ(widget<QGroupBox>(window, 6)->title(), "Level");
  // No value has been set, yet the box shows its first radio as chosen and the drop list below
  // shows its first item.
  EXPECT_TRUE(low->isChecked());
  EXPECT_FALSE(widget<QRadioButton>(window, 8)->isChecked());
  auto* combo = widget<QComboBox>(window, 9);
  ASSERT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(2), "Gamma");
  EXPECT_EQ(combo->currentIndex(), 0);

  auto* list = widget<ListControl>(window, 10);
  EXPECT_EQ(list->view()->columnCount(), 2);
  EXPECT_EQ(list->view()->headerItem()->text(0), "Name");
  EXPECT_EQ(list->view()->columnWidth(0), pixels(0, 0, 45, 0).width());
  EXPECT_EQ(widget<QLabel>(window, 11)->pixmap().size(), QSize(32, 32));
  auto* box = widget<qt::FilledBox>(window, 13);
  EXPECT_TRUE(box->autoFillBackground());
  EXPECT_EQ(box->palette().color(QPalette::Window), QColor(255, 0, 0));
  auto* ok = widget<QPushButton>(window, 14);
  EXPECT_EQ(ok->text(), "OK");
  EXPECT_TRUE(ok->isDefault());

  // Changes to the state show at the next wait; a new window font lays the
  // window out again with its own units.
  window.set_text(3, "Total");
  window.set_caption("Changed");
  window.disable(15);
  window.hide(9);
  window.control(10).headers = {"Person", "No."};
  next(window);  // OpenWindow, without waiting
  Event e = next(window, [&] {
    EXPECT_EQ(amount->text(), "Total");
    EXPECT_EQ(dialog->windowTitle(), "Changed");
    EXPECT_FALSE(widget<QPushButton>(window, 15)->isEnabled());
    EXPECT_FALSE(combo->isVisible());
    EXPECT_EQ(list->view()->headerItem()->text(0), "Person");
    // The click comes last because it produces the event that ends the wait.
    ok->click();
  });
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 14);

  // The widgets made at opening are kept and laid out again, so ok and amount remain valid after
  // the font changes.
  window.set_font(arial(16));
  e = next(window, [&] { ok->click(); });
  EXPECT_EQ(e.control, 14);
  QFont big("Arial");
  big.setPointSize(16);
  const QFontMetrics metrics(big);
  // pixels() measures in Arial 10, so the same formula is written out here with the metrics of the
  // new font.
  EXPECT_EQ(ok->geometry(), QRect(40 * metrics.averageCharWidth() / 4, 112 * metrics.height() / 8,
                                  47 * metrics.averageCharWidth() / 4, 17 * metrics.height() / 8));
  EXPECT_EQ(ok->font().pointSize(), 16);
  EXPECT_EQ(amount->font().pointSize(), 12);  // its own font stays
}

TEST_F(QtBackendTest, WhatThePersonDoesBecomesEventsAndState) {
  Window window(every_control());
  window.open();
  // The opening event has to be taken first; otherwise the next wait would return it before its
  // action had run.
  ASSERT_EQ(next(window).kind, EventKind::OpenWindow);
  auto* login = widget<QLineEdit>(window, 2);

  // Typing, then leaving the entry, accepts it once.
  Event e = next(window, [&] {
    // setText() doesn't count as leaving the entry, so the signal is sent by hand. The second one
    // finds the text already accepted. Had it queued another event, the wait after this one would
    // return control 2 again and not the OK button.
    login->setText("ann");
    emit login->editingFinished();
    emit login->editingFinished();  // unchanged since: nothing more
    widget<QPushButton>(window, 14)->click();
  });
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 2);
  EXPECT_EQ(window.text(2), "ann");
  // The button was clicked during the previous wait, so its event is queued behind the entry's and
  // comes without an action.
  e = next(window);
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 14);

  // Keys typed into the entry, then Enter: the entry is accepted and the
  // default button pressed.
  e = next(window, [&] {
    login->setFocus();
    // The cursor stands at the end after setText(), so the typed letter gives annb.
    press_key(login, Qt::Key_B, Qt::NoModifier, "b");
    press_key(login, Qt::Key_Return);
  });
  EXPECT_EQ(e.control, 2);
  EXPECT_EQ(window.text(2), "annb");
  EXPECT_EQ(window.focused(), 2);
  e = next(window);
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 14);

  // A radio choice is the box's value.
  e = next(window, [&] { widget<QRadioButton>(window, 8)->click(); });
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 6);
  EXPECT_EQ(window.value(6), 2);
  EXPECT_EQ(window.value(7), 0);
  EXPECT_EQ(window.value(8), 1);
  // ... and the procedure's choice shows on the radios.
  window.set_value(6, 1);
  e = next(window, [&] {
    EXPECT_TRUE(widget<QRadioButton>(window, 7)->isChecked());
    widget<QComboBox>(window, 9)->setCurrentIndex(2);
  });
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 9);
  // Qt counts items from 0 and the toolkit from 1, so index 2 is value 3.
  EXPECT_EQ(window.value(9), 3);
  EXPECT_EQ(window.text(9), "Gamma");
  EXPECT_EQ(window.value(7), 1);

  // The click region over the logo; a right click on a prompt.
  e = next(window, [&] { click(qt::widget_for(window, 12), QPoint(3, 3)); });
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 12);
  e = next(window, [&] { click(qt::widget_for(window, 1), QPoint(2, 2), Qt::RightButton); });
  EXPECT_EQ(e.kind, EventKind::RightClick);
  EXPECT_EQ(e.control, 1);

  // A registered key is reported for the control that has the focus; an
  // unregistered one is not.
  window.register_key(Key::Insert);
  auto* rows = widget<ListControl>(window, 10)->view();
  e = next(window, [&] {
    // The unregistered key goes first, so an event for it would be the one returned here. Both
    // keys go to the view inside the list, and the event names the list control.
    press_key(rows, Qt::Key_F8, Qt::ControlModifier);
    press_key(rows, Qt::Key_Insert);
  });
  EXPECT_EQ(e.kind, EventKind::AlertKey);
  EXPECT_EQ(e.key, Key::Insert);
  EXPECT_EQ(e.control, 10);

  // The timer ticks while the window waits.
  window.set_timer(1);
  e = next(window);
  EXPECT_EQ(e.kind, EventKind::Timer);
  window.set_timer(0);

  // Esc presses the cancel button.
  e = next(window, [&] { press_key(login, Qt::Key_Escape); });
  EXPECT_EQ(e.kind, EventKind::Accepted);
  EXPECT_EQ(e.control, 15);
}

TEST_F(QtBackendTest, WindowOnlyAsksToCloseAndTheProcedureCloses) {
  WindowDef d;
  d.caption = "No Cancel";
  d.width = 100;
  d.height = 40;
  d.controls.push_back(with(control(ControlKind::Entry, 10, 10), [](ControlDef& c) { c.length = 10; }));
  Window window(d);
  window.open();
  next(window);
  // QPointer turns null when the dialog is deleted, which is how the end of the test sees that
  // close() destroyed it.
  QPointer<QDialog> dialog = qt::dialog_for(window);
  ASSERT_TRUE(dialog);

  // A close from the widget side is turned into an event and the dialog stays up. Only the
  // procedure's own call to close() takes it down.
  Event e = next(window, [&] { dialog->close(); });
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  EXPECT_TRUE(dialog->isVisible());
  // This window has no cancel button, so Esc becomes a request to close.
  e = next(window, [&] { press_key(qt::widget_for(window, 1), Qt::Key_Escape); });
  EXPECT_EQ(e.kind, EventKind::CloseRequest);
  EXPECT_TRUE(window.is_open());

  // Once Esc is registered it is reported as a key, and the request to close no longer comes.
  window.register_key(Key::Escape);
  e = next(window, [&] { press_key(qt::widget_for(window, 1), Qt::Key_Escape); });
  EXPECT_EQ(e.kind, EventKind::AlertKey);
  EXPECT_EQ(e.key, Key::Escape);

  // An event posted from outside the widgets also ends the wait.
  e = next(window, [&] { window.post(Event{EventKind::CloseDown}); });
  EXPECT_EQ(e.kind, EventKind::CloseDown);

  // A window opened over it and closed again, or a message box, hands the
  // focus back: the window hears that it regained it.
  {
    WindowDef over_def = d;
    over_def.caption = "Over";
    Window over(over_def);
    over.open();
    EXPECT_EQ(next(over).kind, EventKind::OpenWindow);
    // Closing the upper dialog only asks here too, so over.close() is still needed to take it down
    // and give the focus back.
    EXPECT_EQ(next(over, [&] { qt::dialog_for(over)->close(); }).kind, EventKind::CloseRequest);
    over.close();
  }
  // The focus event is already queued when the upper window is gone, so it is taken without an
  // action. The same holds after the message box.
  EXPECT_EQ(next(window).kind, EventKind::GainFocus);
  // message_box() doesn't return until it is answered, so the click has to be scheduled before the
  // call.
  when_shown<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Ok)->click(); });
  message_box({"Security", "Invalid Login", Icon::Exclamation, kButtonOk, kButtonOk});
  EXPECT_EQ(next(window).kind, EventKind::GainFocus);

  window.close();
  EXPECT_FALSE(dialog);
  // A closed window gives no event at all, which lets a loop over accept() end.
  EXPECT_FALSE(window.accept().has_value());
}

TEST_F(QtBackendTest, ListShowsThePageAndReportsScrollingInsteadOfScrolling) {
  WindowDef d;
  d.caption = "Users";
  d.width = 160;
  d.height = 100;
  d.font = arial(10);
  d.controls.push_back(with(control(ControlKind::List, 5, 5, 150, 80), [](ControlDef& c) {
    c.columns = {{"Surname", 60, -1, false}, {"First name", 50, -1, false}, {"Level", 25, -1, true}};
    c.rows = 5;
  }));
  Window window(d);
  const std::vector<std::vector<std::string>> page = {
      {"Adams", "Ann", "3"}, {"Baker", "Bob", "2"}, {"Clark", "Cid", "1"}, {"Dunn", "Dot", "2"}, {"Eve", "Eli", "1"}};
  // Rows, thumb and highlight are set before opening, so the first display has to take them all
  // over.
  window.control(1).rows = page;
  window.control(1).thumb = 50;
  // The highlight counts from 1: value 5 is the last row, item 4 of the view.
  window.set_value(1, 5);
  window.register_key(Key::DoubleClick);
  window.open();
  next(window);
  auto* list = widget<ListControl>(window, 1);
  qt::PageView* view = list->view();
  // The list has a scroll bar of its own, apart from the one built into the view. The engine's
  // thumb is shown on the former, and the latter must stay at 0, because the view holds just one
  // page.
  qt::PageScrollBar* bar = list->scroll_bar();

  ASSERT_EQ(view->topLevelItemCount(), 5);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_EQ(view->topLevelItem(r)->text(c).toStdString(), page[r][c]);
  EXPECT_EQ(view->currentItem(), view->topLevelItem(4));
  EXPECT_EQ(bar->value(), 50);
  EXPECT_TRUE(bar->isVisible());
  // Every row of the page is in view.
  for (int r = 0; r < 5; ++r)
    EXPECT_TRUE(view->viewport()->rect().contains(view->visualItemRect(view->topLevelItem(r))))
        << "row " << r + 1;

  // Down on the last row is a line past the page: reported, not scrolled.
  Event e = next(window, [&] { press_key(view, Qt::Key_Down); });
  EXPECT_EQ(e.kind, EventKind::ScrollDown);
  EXPECT_EQ(e.control, 1);
  EXPECT_EQ(view->currentItem(), view->topLevelItem(4));
  EXPECT_EQ(view->verticalScrollBar()->value(), 0);

  // Inside the page the highlight moves and the model follows.
  window.set_value(1, 2);
  e = next(window, [&] { press_key(view, Qt::Key_Down); });
  EXPECT_EQ(e.kind, EventKind::NewSelection);
  EXPECT_EQ(e.value, 3);
  EXPECT_EQ(window.value(1), 3);
  // Row 1 is the top of the page, so Up from here is reported as scrolling, just as Down is on the
  // last row.
  window.set_value(1, 1);
  e = next(window, [&] { press_key(view, Qt::Key_Up); });
  EXPECT_EQ(e.kind, EventKind::ScrollUp);

  // Paging keys, top and bottom, and a typed character for the locator.
  e = next(window, [&] {
    // All five keys are pressed during one wait. The first event ends it and the others stay
    // queued in the order pressed, so the waits that follow need no action.
    press_key(view, Qt::Key_PageDown);
    press_key(view, Qt::Key_PageUp);
    press_key(view, Qt::Key_End, Qt::ControlModifier);
    press_key(view, Qt::Key_Home, Qt::ControlModifier);
    press_key(view, Qt::Key_K, Qt::NoModifier, "k");
  });
  EXPECT_EQ(e.kind, EventKind::PageDown);
  EXPECT_EQ(next(window).kind, EventKind::PageUp);
  EXPECT_EQ(next(window).kind, EventKind::ScrollBottom);
  EXPECT_EQ(next(window).kind, EventKind::ScrollTop);
  e = next(window);
  EXPECT_EQ(e.kind, EventKind::AlertKey);
  // A typed character has no key name, so it comes as Key::None with the character's code in the
  // value. It arrives although only the double click was registered.
  EXPECT_EQ(e.key, Key::None);
  EXPECT_EQ(e.value, 'k');

  // The scroll bar: arrow, track and thumb are reported; the thumb stays
  // where the engine put it.
  e = next(window, [&] { click(bar, bar->part_rect(QStyle::SC_ScrollBarAddLine).center()); });
  EXPECT_EQ(e.kind, EventKind::ScrollDown);
  EXPECT_EQ(bar->value(), 50);
  e = next(window, [&] { click(bar, bar->part_rect(QStyle::SC_ScrollBarSubLine).center()); });
  EXPECT_EQ(e.kind, EventKind::ScrollUp);
  e = next(window, [&] { click(bar, bar->part_rect(QStyle::SC_ScrollBarAddPage).center()); });
  EXPECT_EQ(e.kind, EventKind::PageDown);
  e = next(window, [&] { click(bar, bar->part_rect(QStyle::SC_ScrollBarSubPage).center()); });
  EXPECT_EQ(e.kind, EventKind::PageUp);
  EXPECT_EQ(bar->value(), 50);
  e = next(window, [&] {
    const QPoint thumb = bar->part_rect(QStyle::SC_ScrollBarSlider).center();
    // The pointer ends 20 pixels below the groove, so the reported position has to be held at the
    // maximum of 100. The bar itself goes back to 50 until the engine sets a new thumb.
    const QPoint bottom(thumb.x(), bar->part_rect(QStyle::SC_ScrollBarGroove).bottom() + 20);
    mouse(bar, QEvent::MouseButtonPress, thumb);
    mouse(bar, QEvent::MouseMove, bottom);
    mouse(bar, QEvent::MouseButtonRelease, bottom);
  });
  EXPECT_EQ(e.kind, EventKind::ScrollDrag);
  EXPECT_EQ(e.value, 100);
  EXPECT_EQ(bar->value(), 50);
  e = next(window, [&] {
    // An angle of -120 is one notch of the wheel towards the person. It must give a single
    // ScrollDown: a second one would be queued and returned by the next wait in place of
    // NewSelection.
    QWheelEvent wheel(QPointF(10, 10), QPointF(view->viewport()->mapToGlobal(QPoint(10, 10))), QPoint(),
                      QPoint(0, -120), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view->viewport(), &wheel);
  });
  EXPECT_EQ(e.kind, EventKind::ScrollDown);

  // A right click selects the row under it first; a double click is a key.
  e = next(window, [&] {
    // Item 3 is the fourth row. The highlight was on row 1, so the right click first reports the
    // new selection, value 4, and then itself, and a context menu can act on the row under the
    // pointer.
    click(view->viewport(), view->visualItemRect(view->topLevelItem(3)).center(), Qt::RightButton);
  });
  EXPECT_EQ(e.kind, EventKind::NewSelection);
  EXPECT_EQ(e.value, 4);
  e = next(window);
  EXPECT_EQ(e.kind, EventKind::RightClick);
  EXPECT_EQ(e.control, 1);
  e = next(window, [&] {
    const QPoint row = view->visualItemRect(view->topLevelItem(3)).center();
    // A real double click starts with an ordinary press and release, so these are sent as well.
    // The row is already highlighted, so they add no NewSelection, and the double click is the
    // first event.
    click(view->viewport(), row);
    mouse(view->viewport(), QEvent::MouseButtonDblClick, row);
    mouse(view->viewport(), QEvent::MouseButtonRelease, row);
  });
  EXPECT_EQ(e.kind, EventKind::AlertKey);
  EXPECT_EQ(e.key, Key::DoubleClick);

  // A shorter page, and the scroll bar hidden, as the engine decides.
  window.control(1).rows = {page[0], page[1], page[2]};
  window.control(1).scroll_bar = false;
  window.control(1).thumb = 0;
  window.set_value(1, 3);
  e = next(window, [&] { press_key(view, Qt::Key_Down); });
  EXPECT_EQ(e.kind, EventKind::ScrollDown);
  EXPECT_EQ(view->topLevelItemCount(), 3);
  EXPECT_EQ(view->topLevelItem(2)->text(0), "Clark");
  EXPECT_FALSE(bar->isVisible());
}

TEST_F(QtBackendTest, MessageBoxesAnswerWithTheButtonValues) {
  MessageBox question{"Security", "Line one|Line two", Icon::Question,
                      kButtonYes + kButtonNo + kButtonCancel, kButtonNo};
  // The action fills these while message_box() is still running, and they are checked after it
  // returns, when the box itself is gone.
  QString text, caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  bool no_is_default = false;
  int buttons = 0;
  when_shown<QMessageBox>([&](QMessageBox* box) {
    text = box->text();
    caption = box->windowTitle();
    icon = box->icon();
    // The caller's default is No although Yes stands first, so this shows that the default is
    // taken from the definition and not from the order of the buttons.
    no_is_default = box->defaultButton() == box->button(QMessageBox::No);
    buttons = static_cast<int>(box->buttons().size());
    box->button(QMessageBox::Yes)->click();
  });
  EXPECT_EQ(message_box(question), kButtonYes);
  EXPECT_EQ(text, "Line one\nLine two");
  EXPECT_EQ(caption, "Security");
  EXPECT_EQ(icon, QMessageBox::Question);
  EXPECT_TRUE(no_is_default);
  EXPECT_EQ(buttons, 3);

  // Esc: Cancel when there is one, else No, else OK.
  auto escape = [](QMessageBox* box) { press_key(box, Qt::Key_Escape); };
  when_shown<QMessageBox>(escape);
  EXPECT_EQ(message_box(question), kButtonCancel);
  when_shown<QMessageBox>(escape);
  // Yes is the default here and Esc still answers No, so leaving the box is never taken as
  // consent.
  EXPECT_EQ(message_box({"Q", "Sure?", Icon::Question, kButtonYes + kButtonNo, kButtonYes}), kButtonNo);
  when_shown<QMessageBox>(escape);
  EXPECT_EQ(message_box({"Security", "Invalid Login", Icon::Exclamation, kButtonOk, kButtonOk}), kButtonOk);
  when_shown<QMessageBox>([&](QMessageBox* box) {
    icon = box->icon();
    box->button(QMessageBox::Retry)->click();
  });
  // The last value, 0, names no default button. The exclamation icon appears as Qt's warning icon.
  EXPECT_EQ(message_box({"Disk", "Retry?", Icon::Exclamation, kButtonRetry + kButtonCancel, 0}), kButtonRetry);
  EXPECT_EQ(icon, QMessageBox::Warning);
}

TEST_F(QtBackendTest, ContextMenuAndFontDialogAnswer) {
  WindowDef d;
  d.caption = "Menu";
  d.width = 80;
  d.height = 40;
  Window window(d);
  window.open();
  // A bar separates the items, a tilde in front disables one, and a lone dash draws a separator.
  // The ampersand stays in the text to mark the shortcut letter.
  const std::string items = "&Insert|~&Change|&Delete|-|&Select";
  QStringList texts;
  bool change_enabled = true;
  when_shown<QMenu>([&](QMenu* menu) {
    for (QAction* a : menu->actions()) texts << (a->isSeparator() ? QString("-") : a->text());
    change_enabled = menu->actions().at(1)->isEnabled();
    // Qt counts the separator among its actions, so Select is at index 4 there. The toolkit counts
    // from 1 without it: Insert 1, Change 2, Delete 3, Select 4. The disabled item keeps its
    // number. The answer 0 is left for a menu closed without a choice.
    menu->setActiveAction(menu->actions().at(4));
    press_key(menu, Qt::Key_Return);
  });
  EXPECT_EQ(backend().context_menu(window, items), 4);  // separators are not counted
  EXPECT_EQ(texts, QStringList({"&Insert", "&Change", "&Delete", "-", "&Select"}));
  EXPECT_FALSE(change_enabled);
  when_shown<QMenu>([](QMenu* menu) { press_key(menu, Qt::Key_Escape); });
  EXPECT_EQ(backend().context_menu(window, items), 0);

  QString title;
  when_shown<QFontDialog>([&](QFontDialog* dialog) {
    title = dialog->windowTitle();
    QFont serif("DejaVu Serif");
    serif.setPointSize(14);
    serif.setItalic(true);
    dialog->setCurrentFont(serif);
    dialog->accept();
  });
  // The starting font differs from the chosen one in typeface, size and weight, so a dialog that
  // merely handed back its input would fail the checks. A QFont has no colour, so the colour comes
  // back as it was given.
  std::optional<Font> chosen = backend().font_dialog("Choose Font", arial(12, kWeightBold, 0x123456));
  EXPECT_EQ(title, "Choose Font");
  ASSERT_TRUE(chosen.has_value());
  EXPECT_EQ(chosen->typeface, "DejaVu Serif");
  EXPECT_EQ(chosen->size, 14);
  EXPECT_EQ(chosen->colour, 0x123456);
  // The low twelve bits of the style hold the weight, and italic is a flag above them. The chosen
  // font was never made bold, so the weight is 400 and the bold of the starting font is gone.
  EXPECT_EQ(chosen->style & 0xfff, 400);
  EXPECT_TRUE(chosen->style & kItalic);
  when_shown<QFontDialog>([](QFontDialog* dialog) { dialog->reject(); });
  // A rejected dialog gives an empty result, so the caller can tell it from a font accepted
  // unchanged.
  EXPECT_FALSE(backend().font_dialog("Choose Font", arial(12)).has_value());
}

TEST_F(QtBackendTest, ScreenshotsShowTheWindows) {
  const std::filesystem::path folder = test::screenshot_folder();

  Window window(every_control());
  window.set_text(2, "ann");
  window.set_text(5, "secret");
  window.control(10).rows = {{"Adams, Ann", "17"}, {"Baker, Bob", "4"}, {"Clark, Cid", "123"}};
  window.control(10).thumb = 0;
  window.set_value(10, 2);
  window.open();
  next(window);
  QDialog* dialog = qt::dialog_for(window);
  QImage shot;
  Event e = next(window, [&] {
    // The picture is taken during the wait, when the widgets show the texts and rows set above,
    // and before the click that ends the wait.
    shot = dialog->grab().toImage();
    widget<QPushButton>(window, 14)->click();
  });
  EXPECT_EQ(e.control, 14);
  const std::filesystem::path file = folder / "every_control.png";
  ASSERT_TRUE(shot.save(QString::fromStdString(file.string()), "PNG"));
  std::cout << "screenshot: " << file.string() << "\n";
  EXPECT_GT(std::filesystem::file_size(file), 1000u);
  // The file is read back, so the checks below look at what was really written and not at the
  // image in memory.
  QImage saved(QString::fromStdString(file.string()));
  ASSERT_FALSE(saved.isNull());
  // The image counts device pixels and the dialog logical ones, so the size is divided by the
  // image's ratio before the two are compared.
  EXPECT_EQ(saved.size() / saved.devicePixelRatio(), dialog->size());
  // The red box and the logo's gold rim are painted where they belong.
  const QRect red = qt::widget_for(window, 13)->geometry();
  EXPECT_EQ(saved.pixelColor(red.center()), QColor(255, 0, 0));
  const QPoint logo = qt::widget_for(window, 11)->pos();
  // The point lies 15 pixels right and 4 down from the logo's corner, inside its 32 by 32 pixels.
  EXPECT_EQ(saved.pixelColor(logo + QPoint(15, 4)), QColor(0xe3, 0xb2, 0x3c));

  // A full-screen black window with a small window placed on top of it.
  WindowDef black;
  black.full_screen = true;
  black.background = 0;
  // The box is made far larger than a screen, so it covers the whole window whatever the display's
  // size.
  black.controls.push_back(
      with(control(ControlKind::Box, 0, 0, 3000, 1500), [](ControlDef& c) { c.fill_colour = 0; }));
  WindowDef lock;
  lock.caption = "User Screen Lock";
  lock.width = 145;
  lock.height = 67;
  lock.font = arial(10);
  lock.always_on_top = true;
  lock.controls = {
      control(ControlKind::Prompt, 23, 19, 0, 0, "Password"),
      with(control(ControlKind::Entry, 77, 19), [](ControlDef& c) {
        c.picture = Picture::Password;
        c.length = 12;
      }),
      with(control(ControlKind::Button, 49, 45, 47, 17, "OK"), [](ControlDef& c) { c.default_button = true; }),
  };
  Window screen(black);
  screen.open();
  Window small(lock);
  // The position is in dialog units of the window's own font, like the places of the controls, so
  // pixels() can work it out for this Arial 10 window.
  small.set_position(10, 20);
  small.open();
  // Only the small window is waited on from here. The black one stays open behind it and is still
  // painted.
  next(small);
  QDialog* cover = qt::dialog_for(screen);
  QDialog* top = qt::dialog_for(small);
  QImage dark;
  e = next(small, [&] {
    dark = cover->grab().toImage();
    widget<QPushButton>(small, 3)->click();
  });
  EXPECT_EQ(e.control, 3);
  EXPECT_TRUE(cover->windowFlags() & Qt::FramelessWindowHint);
  EXPECT_TRUE(cover->isFullScreen());
  // The cover takes the whole screen, while the small window is placed from the corner of the
  // available area, which leaves out panels and docks.
  EXPECT_EQ(cover->size(), cover->screen()->geometry().size());
  EXPECT_EQ(dark.pixelColor(dark.width() / 2, dark.height() / 2), QColor(0, 0, 0));
  EXPECT_TRUE(top->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_EQ(top->pos(), top->screen()->availableGeometry().topLeft() + pixels(10, 20, 0, 0).topLeft());
  ASSERT_TRUE(top->grab().save(QString::fromStdString((folder / "screen_lock.png").string()), "PNG"));

  // The lock window jumps when the procedure moves it.
  small.set_position(100, 50);
  e = next(small, [&] { widget<QPushButton>(small, 3)->click(); });
  EXPECT_EQ(top->pos(), top->screen()->availableGeometry().topLeft() + pixels(100, 50, 0, 0).topLeft());

  // Moved past the screen's edge, it stands at the edge, whole.
  small.set_position(5000, 3000);
  e = next(small, [&] { widget<QPushButton>(small, 3)->click(); });
  const QRect area = top->screen()->availableGeometry();
  // The frame's corner is compared and not the dialog's own, so the title bar and borders have to
  // fit on the screen as well.
  EXPECT_EQ(top->frameGeometry().bottomRight(), area.bottomRight());
}

TEST_F(QtBackendTest, HaltShowsTheExitTextAndEndsWithStatusOne) {
  // In this style the child process starts the test program afresh and runs just this test,
  // instead of going on from a fork, which is unreliable once a program has several threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        when_shown<QMessageBox>([](QMessageBox* box) {
          // A death test can match only what the child writes to stderr, so the box's title and
          // text are printed there before the click lets halt() go on to exit.
          std::cerr << box->windowTitle().toStdString() << ": " << box->text().toStdString() << std::endl;
          box->button(QMessageBox::Ok)->click();
        });
        halt("Disk Error");
      },
      ::testing::ExitedWithCode(1), "Warden: Disk Error");
  // No click is scheduled here, so halt() without a text has to end the process without waiting
  // for a person.
  EXPECT_EXIT(halt(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace warden::ui
