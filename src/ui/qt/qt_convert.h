// Conversions between the toolkit's values and Qt's: text, 0xBBGGRR colours,
// fonts (typeface, points, colour, weight and style flags) and dialog units.
// Kept in one place so windows, lists and dialogs all convert the same way.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <optional>
#include <string>
#include <string_view>

#include "ui/toolkit.h"

class QWidget;

namespace warden::ui::qt {

// The system's strings are UTF-8.
QString to_qt(std::string_view text);
std::string from_qt(const QString& text);

// 0xBBGGRR to a colour and back.
QColor to_colour(int32_t bgr);
int32_t from_colour(const QColor& colour);

// A blank typeface keeps the application's family; size 0 or less means 10
// points; weight 0 means normal (400).
QFont to_qfont(const Font& font);
// The window font: the given one, or the application's font when none.
QFont window_qfont(const std::optional<Font>& font);
// The Font a QFont stands for; QFont has no colour, so it is passed in.
Font from_qfont(const QFont& font, int32_t colour);
// Paints the widget's texts (labels, entries, buttons) in the colour.
void set_text_colour(QWidget& widget, int32_t bgr);

// Dialog units of a font: a quarter of its average character width across,
// an eighth of its height down.
struct DialogUnits {
  int char_width = 8;
  int char_height = 16;
  int x(int units) const { return units * char_width / 4; }
  int y(int units) const { return units * char_height / 8; }
  static DialogUnits of(const QFont& font);
};

// Prompt text without mnemonic markers: "&&" becomes "&", a lone "&" goes.
QString without_mnemonics(const QString& text);

}  // namespace warden::ui::qt
