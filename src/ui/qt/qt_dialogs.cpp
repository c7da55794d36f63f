// The standard dialogs of the Qt backend (see qt_dialogs.h).
#include "ui/qt/qt_dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCursor>
#include <QFontDialog>
#include <QMenu>
#include <QMessageBox>
#include <QStringList>
#include <utility>

#include "ui/qt/qt_convert.h"

namespace warden::ui::qt {
namespace {
// Runs each standard dialog modally and turns its outcome into a toolkit value: a button bit, a
// Font or an item number. This table links the button bits to Qt's buttons in both directions, so
// a button missing here can be neither shown nor returned.
constexpr std::pair<int32_t, QMessageBox::StandardButton> kButtons[] = {
    {kButtonOk, QMessageBox::Ok},       {kButtonYes, QMessageBox::Yes},
    {kButtonNo, QMessageBox::No},       {kButtonRetry, QMessageBox::Retry},
    {kButtonCancel, QMessageBox::Cancel},
};

QString joined_lines(std::string_view text) {
  QStringList lines;
  for (const std::string& line : message_lines(text)) lines << to_qt(line);
  return lines.join(u'\n');
}
}  // namespace

int32_t show_message_box(const MessageBox& box) {
  QMessageBox dialog(QApplication::activeWindow());
  dialog.setWindowTitle(to_qt(box.caption));
  dialog.setTextFormat(Qt::PlainText);
  // Plain text format is set so that a "<" in a message is shown as typed and not read as markup.
  dialog.setText(joined_lines(box.text));
  switch (box.icon) {
    case Icon::Exclamation: dialog.setIcon(QMessageBox::Warning); break;
    case Icon::Question: dialog.setIcon(QMessageBox::Question); break;
    case Icon::None: dialog.setIcon(QMessageBox::NoIcon); break;
  }
  int32_t set = 0;
  for (const auto& [value, button] : kButtons)
    if (box.buttons & value) set |= value;
  // Bits outside the table were dropped above; a box left without a button gets OK, as otherwise
  // nothing could answer it.
  if (set == 0) set = kButtonOk;
  for (const auto& [value, button] : kButtons)
    if (set & value) dialog.addButton(button);
  for (const auto& [value, button] : kButtons)
    if (box.default_button == value && (set & value)) dialog.setDefaultButton(button);

  // The first of Cancel, No and OK that is present answers Esc: Yes, No and Cancel give Cancel,
  // Yes and No give No.
  int32_t escape_value = kButtonOk;
  for (int32_t candidate : {kButtonCancel, kButtonNo, kButtonOk})
    if (set & candidate) {
      escape_value = candidate;
      break;
    }
  for (const auto& [value, button] : kButtons)
    if (value == escape_value && (set & value)) dialog.setEscapeButton(button);

  dialog.exec();
  const QMessageBox::StandardButton pressed = dialog.standardButton(dialog.clickedButton());
  for (const auto& [value, button] : kButtons)
    if (button == pressed) return value;
  // Reached when the button that ended the box is not in the table.
  return escape_value;
}

std::optional<Font> show_font_dialog(const std::string& title, const Font& preset) {
  QFontDialog dialog(to_qfont(preset), QApplication::activeWindow());
  dialog.setWindowTitle(to_qt(title));
  // The same dialog everywhere, so what the person sees does not depend on
  // the desktop's theme.
  dialog.setOption(QFontDialog::DontUseNativeDialog);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return from_qfont(dialog.selectedFont(), preset.colour);
}

int32_t show_context_menu(QWidget* over, const std::string& items) {
  QMenu menu(over);
  int32_t number = 0;
  for (const std::string& piece : message_lines(items)) {
    if (piece == "-") {
      menu.addSeparator();
      continue;
    }
    ++number;
    // An empty piece has already used up its number, so the items after it keep theirs: "Copy",
    // "", "Paste" are numbered 1 and 3. The test also has to come before front(), which needs a
    // character.
    if (piece.empty()) continue;
    const bool disabled = piece.front() == '~';
    QAction* action = menu.addAction(to_qt(disabled ? piece.substr(1) : piece));
    action->setData(number);
    action->setEnabled(!disabled);
  }
  // A menu asked for by keyboard may find the pointer far from the window; it then opens at the
  // window's centre.
  QPoint at = QCursor::pos();
  if (over && over->isVisible() && !over->frameGeometry().contains(at))
    at = over->mapToGlobal(over->rect().center());
  QAction* chosen = menu.exec(at);
  // Item numbers start at 1, which leaves 0 free to mean that the menu was dismissed.
  return chosen ? chosen->data().toInt() : 0;
}

void show_halt_text(const std::string& exit_text) {
  const QString name = QCoreApplication::applicationName();
  QMessageBox dialog(QMessageBox::Critical, name.isEmpty() ? QStringLiteral("Warden") : name,
                     joined_lines(exit_text), QMessageBox::Ok, QApplication::activeWindow());
  dialog.setTextFormat(Qt::PlainText);
  dialog.exec();
}

}  // namespace warden::ui::qt
