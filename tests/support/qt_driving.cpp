// Driving the real Qt windows offscreen; see qt_driving.h.
#include "support/qt_driving.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTimer>
#include <QValidator>
#include <cstdlib>

#include <unistd.h>

#include "common/build_variant.h"
#include "support/drivers.h"
#include "ui/qt/qt_backend.h"
#include "ui/qt/qt_convert.h"
#include "ui/qt/qt_list.h"

namespace warden::test {

// Drives Qt windows from timers and made-up events, and checks that what they show fits. Actions
// are queued before a dialog opens, since a modal dialog keeps its caller waiting while its own
// event loop runs the timers; this one looks again every 10 ms, without a limit, until a visible
// dialog has the caption. Keys and clicks go straight to a widget with sendEvent, so they are
// handled before the call returns. OnQtBackend provides the application and the backend these
// need.
void when_dialog(const QString& caption, std::function<void(QDialog*)> action) {
  QTimer::singleShot(10, [caption, action] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<QDialog*>(w); d && d->isVisible() && d->windowTitle() == caption)
        return action(d);
    when_dialog(caption, action);
  });
}

void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers modifiers) {
  // The focus widget counts only if it is in this window; otherwise the window's own remembered
  // focus widget gets the key, and failing that the window itself.
  QWidget* target = QApplication::focusWidget();
  if (!target || target->window() != window) target = window->focusWidget() ? window->focusWidget() : window;
  // Only the space carries text, so a letter key sent this way types nothing into an entry.
  const QString text = k == Qt::Key_Space ? QStringLiteral(" ") : QString();
  QKeyEvent down(QEvent::KeyPress, k, modifiers, text);
  QKeyEvent up(QEvent::KeyRelease, k, modifiers, text);
  QApplication::sendEvent(target, &down);
  QApplication::sendEvent(target, &up);
}

namespace {
// Polls every 10 ms. After 20 polls, about 200 ms, it asks for activation once; at 40, about 400
// ms, it acts even if the window is still not active, so a platform that does not activate windows
// cannot stall the test. The QPointer turns null if the window is deleted between polls.
void when_active(QPointer<QWidget> window, std::function<void()> action, int polls) {
  if (!window || !window->isVisible()) return;  // gone meanwhile: nothing to press
  // The keys then go to the window's own focus widget.
  if (QApplication::activeWindow() == window || polls == 40) return action();
  if (polls == 20) window->activateWindow();
  QTimer::singleShot(10, [window, action, polls] { when_active(window, action, polls + 1); });
}
}  // namespace

void when_active(QWidget* window, std::function<void()> action) { when_active(window, std::move(action), 0); }

void expect_on_screen(QWidget* window) {
  ASSERT_NE(window->screen(), nullptr);
  const QRect area = window->screen()->availableGeometry();
  const QRect frame = window->frameGeometry();
  const std::string where = window->windowTitle().toStdString() + " at " + std::to_string(frame.x()) + "," +
                            std::to_string(frame.y()) + " " + std::to_string(frame.width()) + "x" +
                            std::to_string(frame.height()) + " on a screen area " + std::to_string(area.x()) + "," +
                            std::to_string(area.y()) + " " + std::to_string(area.width()) + "x" +
                            std::to_string(area.height());
  // A frame that fits must lie wholly inside; one that is too large can only be held to start at
  // the area's left or top edge. QRect's right() is left + width - 1, so on an area from 0 and 800
  // wide, a frame at 700 and 100 wide ends at 799 and passes.
  if (frame.width() <= area.width()) {
    EXPECT_GE(frame.left(), area.left()) << where;
    EXPECT_LE(frame.right(), area.right()) << where;
  } else {
    EXPECT_EQ(frame.left(), area.left()) << where << ": wider than the screen";
  }
  if (frame.height() <= area.height()) {
    EXPECT_GE(frame.top(), area.top()) << where;
    EXPECT_LE(frame.bottom(), area.bottom()) << where;
  } else {
    EXPECT_EQ(frame.top(), area.top()) << where << ": taller than the screen";
  }
}

// The position must match to the pixel, so x and y have to be the units the entry was laid out
// with. Null when no entry stands there.
QLineEdit* entry_at(QDialog* dialog, int x, int y) {
  for (QLineEdit* entry : dialog->findChildren<QLineEdit*>())
    if (entry->pos() == pixels(dialog, x, y)) return entry;
  return nullptr;
}

// Converts dialog units: four to an average character's width, eight to the font's height. With a
// width of 7 and a height of 16, (10, 12) becomes (17, 24). Multiplying before the integer
// division keeps the loss under one pixel.
QPoint pixels(QWidget* dialog, int x, int y) {
  QFontMetrics metrics(dialog->font());
  return QPoint(x * metrics.averageCharWidth() / 4, y * metrics.height() / 8);
}

QSize units(QWidget* dialog, int width, int height) {
  const QPoint p = pixels(dialog, width, height);
  return QSize(p.x(), p.y());
}

void mouse(QWidget* target, QEvent::Type type, QPoint at) {
  // Qt reports the buttons still down after the event, so the left button is in the set for a
  // press or move but not for a release.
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
  // childAt gives null over the bare background, and the click then goes to the dialog itself. The
  // point is mapped because a mouse event carries its target's own coordinates.
  QWidget* target = dialog->childAt(at);
  if (!target) target = dialog;
  click(target, target->mapFrom(dialog, at));
}

std::filesystem::path screenshot_folder() {
  // One per library build and driver: their runs of the same test overlap.
  auto folder = std::filesystem::temp_directory_path() / "warden-qt-screens" /
                (std::string(compatibility_build ? "10" : "16") + (on_postgresql() ? "-postgresql" : ""));
  std::filesystem::create_directories(folder);
  return folder;
}

std::filesystem::path screenshot(QWidget* widget, const std::string& name) {
  const auto folder = screenshot_folder();
  const auto file = folder / name;
  EXPECT_TRUE(widget->grab().save(QString::fromStdString(file.string()), "PNG")) << file;
  EXPECT_GT(std::filesystem::file_size(file), 500u) << file;
  return file;
}

OnQtBackend::OnQtBackend(const std::string& folder) {
  // The 0 keeps a platform already set in the environment. It has to come before the QApplication
  // is made, which reads the variable then.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  char old[4096] = {};
  if (getcwd(old, sizeof old)) old_folder_ = old;
  EXPECT_EQ(chdir(folder.c_str()), 0) << folder;  // the real backend's working directory
  // As a Qt host does before it calls in: the test drives the windows from
  // timers, which need the application first.
  if (!QCoreApplication::instance()) {
    // QApplication keeps references to argc and argv for as long as it lives, so they are static.
    // The application is not deleted with this object, and a later one finds it through
    // instance().
    static int argc = 1;
    static char name[] = "warden-tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    // Otherwise closing the last window of one step would ask the application to quit while the
    // test still needs it.
    QApplication::setQuitOnLastWindowClosed(false);
  }
  ui::install_backend(&ui::qt::backend());
}

OnQtBackend::~OnQtBackend() {
  ui::install_backend(nullptr);
  // The working directory belongs to the whole process, so it is put back for the tests that
  // follow.
  EXPECT_EQ(chdir(old_folder_.c_str()), 0);
}


namespace {

QString shown_text(const QString& text) { return ui::qt::without_mnemonics(text); }

int advance(const QWidget* w, const QString& text) { return w->fontMetrics().horizontalAdvance(shown_text(text)); }

// The widest text an entry takes: as many W as it holds, or a sign and
// its widest digit for a number; a password entry shows its echo of it.
QString widest_text(QLineEdit* entry) {
  // A QLineEdit without a limit set has a maxLength of 32767, which the test for 1000 below
  // catches; the empty text tells the caller to skip the entry.
  const int characters = entry->maxLength();
  QString text(characters, u'W');
  if (characters > 1000) return {};  // no limit of its own
  int pos = 0;
  // A validator that refuses a row of W is taken to want a number. A limit of 5 then gives a minus
  // sign and four of the font's widest digit.
  if (entry->validator() && entry->validator()->validate(text, pos) == QValidator::Invalid) {
    QChar digit = u'0';
    for (QChar d : QStringLiteral("0123456789"))
      if (entry->fontMetrics().horizontalAdvance(d) > entry->fontMetrics().horizontalAdvance(digit)) digit = d;
    text = u'-' + QString(characters - 1, digit);
  }
  return text;
}

// The entry shows the widest text whole: with the cursor after its end,
// the line is not scrolled, so its first character stands at the left.
void expect_entry_fits(QDialog* dialog, QLineEdit* entry) {
  const std::string where = dialog->windowTitle().toStdString();
  const QString was = entry->text();
  const QString text = widest_text(entry);
  if (text.isEmpty()) return;
  entry->setText(text);
  entry->setCursorPosition(static_cast<int>(text.size()));
  entry->grab();  // the line scrolls to its cursor as it is drawn
  // Asks which character stands one pixel from the left edge. If the text were too wide, the line
  // would have scrolled and this would be above 0.
  const int first = entry->cursorPositionAt(QPoint(1, entry->height() / 2));
  EXPECT_EQ(first, 0) << where << ": an entry at " << entry->x() << "," << entry->y() << " " << entry->width()
                      << " px wide shows \"" << entry->displayText().mid(first).toStdString() << "\" of \""
                      << entry->displayText().toStdString() << "\"";
  // Put back before the remaining checks, so the dialog keeps what it held.
  entry->setText(was);
  // Nothing else stands over it.
  const QRect at(entry->mapTo(dialog, QPoint(0, 0)), entry->size());
  for (QWidget* other : dialog->findChildren<QWidget*>()) {
    // Only the dialog's direct children are compared, as their geometry is in the same coordinates
    // as `at`. One that covers the whole dialog is passed over as a background.
    if (other == entry || other->parentWidget() != dialog || !other->isVisibleTo(dialog) ||
        other->geometry().contains(dialog->rect()))
      continue;
    EXPECT_FALSE(other->geometry().intersects(at))
        << where << ": " << other->metaObject()->className() << " \"" << other->property("text").toString().toStdString()
        << other->property("title").toString().toStdString() << "\" over the entry at " << entry->x() << ","
        << entry->y();
  }
}

void expect_list_fits(ui::qt::ListControl* list, bool full_page) {
  ui::qt::PageView* view = list->view();
  const QString where = list->window()->windowTitle();
  // The space the item view leaves on each side of a cell's text, hence twice below: a style
  // margin of 2 gives 3, and 6 pixels are added to the text's width.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  // Fractional widths: the view cuts a text that needs a part of a pixel more.
  const QFontMetricsF metrics(view->font());
  // The viewport shows every column whole: none runs past its right edge.
  const int last = view->columnCount() - 1;
  EXPECT_LE(view->header()->sectionViewportPosition(last) + view->header()->sectionSize(last),
            view->viewport()->width())
      << where.toStdString() << ": the columns are wider than the list";
  for (int c = 0; c < view->columnCount(); ++c) {
    const int width = view->columnWidth(c);
    EXPECT_GE(width, view->header()->sectionSizeHint(c))
        << where.toStdString() << ": header \"" << view->headerItem()->text(c).toStdString() << "\"";
    for (int r = 0; r < view->topLevelItemCount(); ++r) {
      const QString text = view->topLevelItem(r)->text(c);
      EXPECT_LE(metrics.horizontalAdvance(text) + 2 * margin, static_cast<qreal>(width))
          << where.toStdString() << ": cell \"" << text.toStdString() << "\" of column " << c;
    }
  }
  const int rows = view->topLevelItemCount();
  // Stops here for an empty list, since the last row is needed below.
  ASSERT_GT(rows, 0) << where.toStdString();
  const QRect viewport = view->viewport()->rect();
  const QRect last_row = view->visualItemRect(view->topLevelItem(rows - 1));
  EXPECT_LE(last_row.bottom(), viewport.bottom()) << where.toStdString() << ": the last row is cut";
  // The list must hold exactly as many rows as it says it can show whole, so it has to be filled
  // before this check.
  EXPECT_EQ(rows, list->whole_rows()) << where.toStdString();
  if (full_page) {
    // With the viewport ending at 199 and rows 17 high, a last row ending at 185 leaves 14 and
    // passes; one ending at 180 leaves 19, room for another row, and fails.
    EXPECT_LT(viewport.bottom() - last_row.bottom(), last_row.height())
        << where.toStdString() << ": room for another row below a full page of " << rows;
  }
}

}  // namespace

void expect_fits(QDialog* dialog, bool full_page) {
  const std::string where = dialog->windowTitle().toStdString();
  for (QWidget* w : dialog->findChildren<QWidget*>()) {
    // isVisibleTo asks whether the widget would show if the dialog did, so hidden widgets are
    // skipped even when the dialog itself is not on screen.
    if (!w->isVisibleTo(dialog)) continue;
    // Inside the dialog, and inside the widget it stands in.
    const QRect in_dialog(w->mapTo(dialog, QPoint(0, 0)), w->size());
    EXPECT_TRUE(dialog->rect().contains(in_dialog))
        << where << ": " << w->metaObject()->className() << " \"" << w->property("text").toString().toStdString()
        << "\" at " << in_dialog.x() << "," << in_dialog.y() << " " << in_dialog.width() << "x"
        << in_dialog.height() << " outside " << dialog->width() << "x" << dialog->height();
    // For a direct child of the dialog the check above has already covered this.
    if (w->parentWidget() && w->parentWidget() != dialog) {
      EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
          << where << ": " << w->metaObject()->className() << " outside its parent";
    }
  }
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->isVisibleTo(dialog) || label->text().isEmpty()) continue;
    // Measured as one unwrapped line, without the mnemonic marks, which take no room when drawn.
    EXPECT_LE(advance(label, label->text()), label->contentsRect().width())
        << where << ": \"" << label->text().toStdString() << "\"";
    EXPECT_LE(label->fontMetrics().height(), label->contentsRect().height())
        << where << ": \"" << label->text().toStdString() << "\"";
  }
  // A button's text inside the room its style leaves for it.
  const auto expect_text_fits = [&](QAbstractButton* button, QStyle::SubElement contents) {
    // The style works out the room from this option, so it is filled from the button's own state,
    // size and text.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const QRect room = button->style()->subElementRect(contents, &option, button);
    EXPECT_LE(advance(button, button->text()), room.width()) << where << ": \"" << button->text().toStdString() << "\"";
  };
  for (QPushButton* button : dialog->findChildren<QPushButton*>())
    if (button->isVisibleTo(dialog)) expect_text_fits(button, QStyle::SE_PushButtonContents);
  for (QRadioButton* radio : dialog->findChildren<QRadioButton*>()) expect_text_fits(radio, QStyle::SE_RadioButtonContents);
  for (QGroupBox* box : dialog->findChildren<QGroupBox*>()) {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    // The title's rectangle depends on the style, the text and the alignment, so the option must
    // carry them before it is asked for.
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    option.textAlignment = box->alignment();
    const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    EXPECT_TRUE(box->rect().contains(label)) << where << ": the box title \"" << box->title().toStdString() << "\"";
  }
  for (QComboBox* combo : dialog->findChildren<QComboBox*>()) {
    if (!combo->isVisibleTo(dialog)) continue;
    EXPECT_GE(combo->width(), combo->sizeHint().width()) << where << ": a drop list narrower than its items";
  }
  for (QLineEdit* entry : dialog->findChildren<QLineEdit*>()) {
    if (entry->isVisibleTo(dialog)) expect_entry_fits(dialog, entry);
  }
  // An ASSERT that fails for one list leaves only the helper, so the lists after it are still
  // checked.
  for (auto* list : children_of<ui::qt::ListControl>(dialog)) expect_list_fits(list, full_page);
}

}  // namespace warden::test
