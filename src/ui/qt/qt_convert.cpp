// Conversions between the toolkit's values and Qt's (see qt_convert.h).
#include "ui/qt/qt_convert.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPalette>
#include <QWidget>
#include <algorithm>

namespace warden::ui::qt {

// Translates text, colours and fonts to Qt's types and back, and turns dialog units and prompt
// texts one way only. The functions keep no state, but the two font functions must agree on how
// Font::style packs weight and flags.
QString to_qt(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string from_qt(const QString& text) { return text.toStdString(); }

QColor to_colour(int32_t bgr) {
  // Red sits in the low byte: 0x0000ff gives pure red, 0xff0000 pure blue.
  return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff);
}

int32_t from_colour(const QColor& colour) {
  return colour.red() | (colour.green() << 8) | (colour.blue() << 16);
}

QFont to_qfont(const Font& font) {
  QFont q = QApplication::font();
  if (!font.typeface.empty()) q.setFamilies({to_qt(font.typeface)});
  q.setPointSize(font.size > 0 ? font.size : 10);
  // The low 12 bits of style are the weight, so up to 4095, while Qt takes 1 to 1000: hence the
  // clamp. The style flags must stay outside these bits, or from_qfont would mix them into the
  // weight.
  int weight = font.style & 0xfff;
  if (weight == 0) weight = 400;
  q.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
  q.setItalic((font.style & kItalic) != 0);
  q.setUnderline((font.style & kUnderline) != 0);
  q.setStrikeOut((font.style & kStrikeout) != 0);
  return q;
}

QFont window_qfont(const std::optional<Font>& font) {
  return font ? to_qfont(*font) : QApplication::font();
}

Font from_qfont(const QFont& font, int32_t colour) {
  Font f;
  f.typeface = from_qt(font.family());
  // A font sized in pixels reports -1 points; -1 + 0.5 truncates to 0, which to_qfont reads back
  // as 10 points.
  f.size = font.pointSize() > 0 ? font.pointSize() : static_cast<int32_t>(font.pointSizeF() + 0.5);
  f.colour = colour;
  f.style = static_cast<int32_t>(font.weight());
  if (font.italic()) f.style |= kItalic;
  if (font.underline()) f.style |= kUnderline;
  if (font.strikeOut()) f.style |= kStrikeout;
  return f;
}

void set_text_colour(QWidget& widget, int32_t bgr) {
  QPalette palette = widget.palette();
  const QColor colour = to_colour(bgr);
  // Disabled texts keep the platform's grey.
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
  }
  widget.setPalette(palette);
}

DialogUnits DialogUnits::of(const QFont& font) {
  QFontMetrics metrics(font);
  return DialogUnits{std::max(1, metrics.averageCharWidth()), std::max(1, metrics.height())};
}

QString without_mnemonics(const QString& text) {
  QString out;
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == u'&') {
      // The second marker is skipped with the first, so "A && &B" becomes "A & B".
      if (i + 1 < text.size() && text[i + 1] == u'&') out += u'&', ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

}  // namespace warden::ui::qt
