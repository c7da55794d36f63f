// The Qt peer of one Window, its building and syncing half: widgets made
// from the definition, placed in dialog units, and shown from the window
// state. What the person does is in qt_window_input.cpp.
#include "ui/qt/qt_window.h"

#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <algorithm>

#include "ui/qt/qt_controls.h"
#include "ui/qt/qt_list.h"

namespace warden::ui::qt {
namespace {
// Natural sizes, in dialog units, where the definition leaves a size open.
constexpr int kEntryHeight = 12;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kRegionWidth = 18;
constexpr int kRegionHeight = 16;
// The least room between the controls and the window's right and bottom edges.
constexpr int kWindowMargin = 2;

bool takes_prompt_mnemonic(ControlKind kind) {
  return kind == ControlKind::Entry || kind == ControlKind::DropList || kind == ControlKind::List;
}

// An entry's limit in the UTF-8 bytes of the field behind it, and in
// characters: what the field would not keep whole is not taken.
class EntryLimit final : public QValidator {
 public:
  EntryLimit(int characters, int bytes, QObject* parent)
      : QValidator(parent), characters_(characters), bytes_(bytes) {}
  State validate(QString& input, int&) const override {
    if (characters_ > 0 && input.toUcs4().size() > characters_) return Invalid;
    if (bytes_ > 0 && input.toUtf8().size() > bytes_) return Invalid;
    return Acceptable;
  }

 private:
  int characters_;
  int bytes_;
};
}  // namespace

WindowPeer::WindowPeer(Window& window, std::function<void()> wake)
    : QDialog(nullptr), window_(window), wake_(std::move(wake)), timer_(this) {
  const WindowDef& d = window_.definition();
  Qt::WindowFlags flags = Qt::Dialog;
  if (d.full_screen)
    flags |= Qt::FramelessWindowHint;
  else
    flags |= Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint;
  if (d.always_on_top) flags |= Qt::WindowStaysOnTopHint;
  setWindowFlags(flags);
  setWindowModality(Qt::ApplicationModal);
  setSizeGripEnabled(false);
  if (d.background >= 0) {
    QPalette p = palette();
    p.setColor(QPalette::Window, to_colour(d.background));
    setPalette(p);
    setAutoFillBackground(true);
  }
  connect(&timer_, &QTimer::timeout, this, [this] { post(Event{EventKind::Timer}); });
  build();
}

// ---------------------------------------------------------------- building

void WindowPeer::build() {
  const int count = window_.control_count();
  widgets_.assign(count, nullptr);
  home_.assign(count, QRect());
  grown_.assign(count, 0);
  pushed_.assign(count, 0);
  shown_.assign(count, ControlState{});
  edited_.assign(count, false);
  // Boxes first, so radios can be put inside them whatever their numbers.
  for (int n = 1; n <= count; ++n)
    if (def(n).kind == ControlKind::OptionBox) widgets_[n - 1] = make(n);
  for (int n = 1; n <= count; ++n)
    if (!widgets_[n - 1]) widgets_[n - 1] = make(n);

  // Stacking and tab order follow the control numbers; click regions lie
  // over whatever they cover (the icon they belong to).
  QWidget* previous = nullptr;
  for (int n = 1; n <= count; ++n) {
    QWidget* w = widgets_[n - 1];
    w->raise();
    // A box's radios take their own places in the order.
    if (def(n).kind == ControlKind::OptionBox) continue;
    QWidget* target = focus_target(n);
    if (target && target->focusPolicy() != Qt::NoFocus) {
      if (previous) QWidget::setTabOrder(previous, target);
      previous = target;
    }
  }
  for (int n = 1; n <= count; ++n)
    if (def(n).kind == ControlKind::ClickRegion) widgets_[n - 1]->raise();

  // A prompt before an entry, drop list or list gives it its mnemonic.
  for (int n = 1; n < count; ++n)
    if (def(n).kind == ControlKind::Prompt && takes_prompt_mnemonic(def(n + 1).kind))
      static_cast<QLabel*>(widgets_[n - 1])->setBuddy(focus_target(n + 1));
}

QWidget* WindowPeer::make(int n) {
  const ControlDef& c = def(n);
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Prompt: {
      auto* label = new QLabel(this);
      label->setTextFormat(Qt::PlainText);
      w = label;
      break;
    }
    case ControlKind::Entry: {
      auto* edit = new QLineEdit(this);
      if (c.picture == Picture::Number) {
        const int digits = c.length > 0 ? c.length : 9;
        // ASCII digits only: \d would take other scripts' digits, which
        // the number is not read from.
        edit->setValidator(new QRegularExpressionValidator(
            QRegularExpression(QStringLiteral("[+-]?[0-9]{0,%1}").arg(digits)), edit));
        edit->setMaxLength(digits + 1);
      } else if (c.length > 0 || c.bytes > 0) {
        // The maximum length counts UTF-16 units, never more than a text's
        // UTF-8 bytes: beside a byte limit it never refuses first.
        if (c.length > 0) edit->setMaxLength(c.length);
        edit->setValidator(new EntryLimit(c.length, c.bytes, edit));
      }
      if (c.picture == Picture::Password) edit->setEchoMode(QLineEdit::Password);
      connect(edit, &QLineEdit::textChanged, this, [this, n](const QString& text) {
        if (quiet()) return;
        state(n).text = shown_[n - 1].text = from_qt(text);
        edited_[n - 1] = true;
      });
      // Accepted once per edit: leaving an unchanged entry accepts nothing.
      connect(edit, &QLineEdit::editingFinished, this, [this, n] {
        if (quiet() || !edited_[n - 1]) return;
        edited_[n - 1] = false;
        post(Event{EventKind::Accepted, n});
      });
      w = edit;
      break;
    }
    case ControlKind::Button: {
      auto* button = new QPushButton(this);
      // Away from the buttons, Enter belongs to the button the definition
      // makes the default, and to none while that one is hidden or
      // disabled: a QDialog would otherwise give it to the first button.
      // On a button it presses that button (the input half sees to it).
      button->setAutoDefault(false);
      if (c.default_button) button->setDefault(true);
      connect(button, &QPushButton::clicked, this, [this, n] {
        if (!quiet()) post(Event{EventKind::Accepted, n});
      });
      w = button;
      break;
    }
    case ControlKind::OptionBox:
      w = new QGroupBox(this);
      break;
    case ControlKind::Radio: {
      const int box = box_of(n);
      QWidget* parent = box ? widgets_[box - 1] : this;
      auto* radio = new QRadioButton(parent);
      connect(radio, &QRadioButton::toggled, this, [this, n](bool on) {
        if (on && !quiet()) choose_radio(n);
      });
      w = radio;
      break;
    }
    case ControlKind::DropList: {
      auto* combo = new QComboBox(this);
      for (const std::string& item : c.items) combo->addItem(to_qt(item));
      connect(combo, &QComboBox::currentIndexChanged, this, [this, n, combo](int index) {
        if (quiet()) return;
        state(n).value = shown_[n - 1].value = index + 1;
        state(n).text = shown_[n - 1].text = from_qt(combo->currentText());
        post(Event{EventKind::Accepted, n});
      });
      w = combo;
      break;
    }
    case ControlKind::List: {
      auto* list = new ListControl(this, c, [this, n](Event e) {
        if (quiet()) return;
        e.control = n;
        if (e.kind == EventKind::NewSelection) state(n).value = shown_[n - 1].value = e.value;
        if (e.kind == EventKind::AlertKey && e.key == Key::DoubleClick &&
            !window_.wants_key(Key::DoubleClick))
          return;
        post(e);
      });
      list->on_column_clicked([this, n](int column) {
        if (!quiet()) state(n).column = shown_[n - 1].column = column;
      });
      w = list;
      break;
    }
    case ControlKind::Image: {
      auto* label = new QLabel(this);
      label->setPixmap(resource_pixmap(c.image));
      w = label;
      break;
    }
    case ControlKind::ClickRegion:
      w = new ClickRegion(this, [this, n] {
        if (!quiet()) post(Event{EventKind::Accepted, n});
      });
      break;
    case ControlKind::Box: {
      auto* box = new FilledBox(this);
      box->set_fill(c.fill_colour);
      w = box;
      break;
    }
  }
  w->setContextMenuPolicy(Qt::PreventContextMenu);
  w->setProperty(kControlPropertyName, n);
  watch(w);
  return w;
}

void WindowPeer::watch(QWidget* widget) {
  widget->installEventFilter(this);
  for (QWidget* child : widget->findChildren<QWidget*>()) {
    child->installEventFilter(this);
    child->setContextMenuPolicy(Qt::PreventContextMenu);
  }
}

QWidget* WindowPeer::focus_target(int n) const {
  QWidget* w = widgets_[n - 1];
  if (!w) return nullptr;
  if (def(n).kind == ControlKind::List) return static_cast<ListControl*>(w)->view();
  if (def(n).kind == ControlKind::OptionBox) {
    for (int r : radios_of(n))
      if (widgets_[r - 1] && window_.control(r).value == 1) return widgets_[r - 1];
    const std::vector<int> radios = radios_of(n);
    return radios.empty() ? w : widgets_[radios.front() - 1];
  }
  return w;
}

std::vector<int> WindowPeer::radios_of(int box) const {
  std::vector<int> radios;
  for (int n = 1; n <= window_.control_count(); ++n)
    if (def(n).kind == ControlKind::Radio && def(n).option_box == box) radios.push_back(n);
  return radios;
}

int WindowPeer::box_of(int radio) const {
  const int box = def(radio).option_box;
  if (box < 1 || box > window_.control_count() || def(box).kind != ControlKind::OptionBox) return 0;
  return box;
}

QWidget* WindowPeer::widget(int control) const {
  if (control < 1 || control > static_cast<int>(widgets_.size())) return nullptr;
  return widgets_[control - 1];
}

ListControl* WindowPeer::list(int control) const {
  QWidget* w = widget(control);
  return w && def(control).kind == ControlKind::List ? static_cast<ListControl*>(w) : nullptr;
}

// ---------------------------------------------------------------- fonts and places

std::optional<Font> WindowPeer::effective_font(int n) const {
  const std::optional<Font>& own = window_.control(n).font;
  return own ? own : window_.font();
}

QFont WindowPeer::control_font(int n) const { return window_qfont(effective_font(n)); }

void WindowPeer::apply_window_font() {
  const QFont font = window_qfont(window_.font());
  setFont(font);
  if (window_.font()) set_text_colour(*this, window_.font()->colour);
  units_ = DialogUnits::of(font);
}

void WindowPeer::apply_font(int n) {
  QWidget* w = widgets_[n - 1];
  const QFont font = control_font(n);
  w->setFont(font);
  for (QWidget* child : w->findChildren<QWidget*>()) child->setFont(font);
  if (const std::optional<Font> f = effective_font(n)) set_text_colour(*w, f->colour);
}

void WindowPeer::place(int n) {
  const ControlDef& c = def(n);
  QWidget* w = widgets_[n - 1];
  const QPoint at(units_.x(c.x), units_.y(c.y));
  QSize size(c.width > 0 ? units_.x(c.width) : 0, c.height > 0 ? units_.y(c.height) : 0);
  QSize natural;
  switch (c.kind) {
    case ControlKind::Entry: {
      const int characters = std::max(c.length + (c.picture == Picture::Number ? 1 : 0), 4);
      natural = QSize(units_.x(characters * 4 + 8), units_.y(kEntryHeight));
      break;
    }
    case ControlKind::Button:
      natural = QSize(std::max(units_.x(kButtonWidth), w->sizeHint().width()), units_.y(kButtonHeight));
      break;
    case ControlKind::DropList:
      natural = QSize(std::max(units_.x(kButtonWidth), w->sizeHint().width()),
                      std::max(units_.y(kEntryHeight), w->sizeHint().height()));
      break;
    case ControlKind::OptionBox:
      natural = box_room(n);
      break;
    case ControlKind::List:
      natural = ListControl::natural_size(c, units_, control_font(n));
      break;
    case ControlKind::ClickRegion:
      natural = QSize(units_.x(kRegionWidth), units_.y(kRegionHeight));
      break;
    case ControlKind::Box: {
      const WindowDef& d = window_.definition();
      natural = d.full_screen ? screen()->geometry().size() : QSize(units_.x(d.width), units_.y(d.height));
      break;
    }
    default:
      natural = w->sizeHint();
      break;
  }
  if (size.width() <= 0) size.setWidth(natural.width());
  if (size.height() <= 0) size.setHeight(natural.height());
  const int given_width = size.width();
  // Nothing a control draws is cut by its own border: a text that needs
  // more than its dialog units gets it.
  size = size.expandedTo(text_room(n, size));

  QPoint local = at;
  if (c.kind == ControlKind::Radio) {
    if (const int box = box_of(n)) local -= QPoint(units_.x(def(box).x), units_.y(def(box).y));
  }
  const QPoint pushed(w->parentWidget() == this ? pushed_[n - 1] : 0, 0);
  if (c.kind == ControlKind::List)
    static_cast<ListControl*>(w)->place(QRect(local + pushed, size), units_);
  else
    w->setGeometry(QRect(local + pushed, size));
  home_[n - 1] = w->geometry().translated(-pushed);
  grown_[n - 1] = c.kind == ControlKind::Entry ? std::max(0, size.width() - given_width) : 0;
}

void WindowPeer::spread() {
  // An entry grown past its dialog units pushes what stands to its right
  // on its rows, and what that pushes in turn, as far right as it grew;
  // the rest keeps its place.
  std::vector<int> order;
  for (int n = 1; n <= window_.control_count(); ++n)
    if (widgets_[n - 1] && widgets_[n - 1]->parentWidget() == this && !covers_window(n)) order.push_back(n);
  std::stable_sort(order.begin(), order.end(),
                   [this](int a, int b) { return home_[a - 1].left() < home_[b - 1].left(); });
  std::vector<int> pushed(window_.control_count(), 0);
  for (size_t i = 0; i < order.size(); ++i) {
    const QRect m = home_[order[i] - 1];
    for (size_t j = 0; j < i; ++j) {
      const int k = order[j];
      const QRect was = home_[k - 1].adjusted(0, 0, -grown_[k - 1], 0);  // as its units give it
      const int reach = pushed[k - 1] + grown_[k - 1];
      if (reach > 0 && was.right() < m.left() && was.top() <= m.bottom() && m.top() <= was.bottom())
        pushed[order[i] - 1] = std::max(pushed[order[i] - 1], reach);
    }
  }
  for (int n : order) {
    if (pushed[n - 1] == pushed_[n - 1]) continue;
    pushed_[n - 1] = pushed[n - 1];
    QWidget* w = widgets_[n - 1];
    const QRect at = home_[n - 1].translated(pushed_[n - 1], 0);
    if (ListControl* l = list(n))
      l->place(at, units_);
    else
      w->setGeometry(at);
  }
}

int WindowPeer::entry_width(int n) const {
  const ControlDef& c = def(n);
  auto* edit = static_cast<QLineEdit*>(widgets_[n - 1]);
  const QFontMetrics metrics(edit->font());
  QStyleOptionFrame option;
  option.initFrom(edit);
  option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
  option.midLineWidth = 0;
  option.state |= QStyle::State_Sunken;
  option.features = QStyleOptionFrame::None;
  // The widest text the entry takes: as many of its widest character as
  // it holds (a sign and the digits for a number; the echo for a password).
  QString widest;
  int characters = c.length;
  switch (c.picture) {
    case Picture::Number:
      characters = (c.length > 0 ? c.length : 9) + 1;
      widest = QStringLiteral("+-0123456789");
      break;
    case Picture::Password:
      widest = QChar(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, &option, edit));
      break;
    case Picture::Text:
      if (characters <= 0) characters = c.bytes;
      // A character past ASCII takes two bytes or more of a field, and is
      // never twice as wide as the widest ASCII one.
      for (char16_t ch = 0x20; ch < 0x7f; ++ch) widest += QChar(ch);
      break;
  }
  if (characters <= 0) return 0;
  int advance = 0;
  for (QChar ch : widest) advance = std::max(advance, metrics.horizontalAdvance(ch));
  // As QLineEdit measures its own size hint, with the room its drawing
  // keeps for the cursor after the text and for the font's overhangs.
  constexpr int kLineMargin = 2;  // QLineEdit's horizontal margin inside its frame
  const QMargins text_margins = edit->textMargins();
  const int overhang = std::max(0, -metrics.minLeftBearing()) + std::max(0, -metrics.minRightBearing());
  const int text = advance * characters + 1 + overhang + 2 * kLineMargin + text_margins.left() + text_margins.right();
  return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, QSize(text, edit->sizeHint().height()), edit).width();
}

QSize WindowPeer::radio_size(int r) const {
  const ControlDef& rd = def(r);
  const QSize hint = widgets_[r - 1]->sizeHint();
  return QSize(rd.width > 0 ? units_.x(rd.width) : hint.width(), rd.height > 0 ? units_.y(rd.height) : hint.height())
      .expandedTo(hint);
}

QSize WindowPeer::box_room(int n) const {
  // Round its radios, with room for the caption above them.
  const QPoint at(units_.x(def(n).x), units_.y(def(n).y));
  QRect around;
  for (int r : radios_of(n)) around |= QRect(QPoint(units_.x(def(r).x), units_.y(def(r).y)), radio_size(r));
  const QSize title = widgets_[n - 1]->minimumSizeHint();
  if (around.isNull()) return widgets_[n - 1]->sizeHint();
  return QSize(around.right() + units_.x(6) - at.x(), around.bottom() + units_.y(5) - at.y()).expandedTo(title);
}

QSize WindowPeer::text_room(int n, QSize size) const {
  QWidget* w = widgets_[n - 1];
  switch (def(n).kind) {
    case ControlKind::Prompt:
      return w->sizeHint();
    case ControlKind::DropList:
      return QSize(w->sizeHint().width(), 0);
    case ControlKind::Radio:
      return radio_size(n);
    case ControlKind::OptionBox:
      return box_room(n);
    case ControlKind::Entry:
      return QSize(entry_width(n), 0);
    case ControlKind::Button: {
      // The style's own frame and margin round the text, whatever the font.
      auto* button = static_cast<QPushButton*>(w);
      QStyleOptionButton option;
      option.initFrom(button);
      option.rect = QRect(QPoint(0, 0), size);
      option.text = button->text();
      const int inside = button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).width();
      const int margin = button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
      const int text = button->fontMetrics().horizontalAdvance(without_mnemonics(button->text()));
      return QSize(size.width() - inside + text + margin, 0);
    }
    default:
      return {};
  }
}

void WindowPeer::place_all() {
  for (int n = 1; n <= window_.control_count(); ++n) place(n);
  // A box is as large as the radios it holds once they are placed.
  for (int n = 1; n <= window_.control_count(); ++n)
    if (def(n).kind == ControlKind::OptionBox) place(n);
  spread();
  fit_window();
}

bool WindowPeer::covers_window(int n) const {
  const ControlDef& c = def(n);
  const WindowDef& d = window_.definition();
  return c.kind == ControlKind::Box && c.x <= 0 && c.y <= 0 && c.width >= d.width && c.height >= d.height;
}

void WindowPeer::fit_window() {
  const WindowDef& d = window_.definition();
  if (d.full_screen) return;
  // At least the definition's size, and every control inside with a margin:
  // a font wider than the one the window was drawn for moves its edge out.
  QRect used;
  for (int n = 1; n <= window_.control_count(); ++n)
    if (widgets_[n - 1] && widgets_[n - 1]->parentWidget() == this && !covers_window(n))
      used |= widgets_[n - 1]->geometry();
  const QSize least(used.right() + 1 + units_.x(kWindowMargin), used.bottom() + 1 + units_.y(kWindowMargin));
  QSize size(d.width > 0 ? units_.x(d.width) : 0, d.height > 0 ? units_.y(d.height) : 0);
  size = size.expandedTo(least);
  if (size != this->size() || minimumSize() != size) {
    setFixedSize(size);
    keep_on_screen();  // grown after it was placed
  }
  // The background box stays the window's whole background.
  for (int n = 1; n <= window_.control_count(); ++n)
    if (covers_window(n) && widgets_[n - 1]->size() != size)
      widgets_[n - 1]->setGeometry(QRect(widgets_[n - 1]->pos(), size.expandedTo(widgets_[n - 1]->size())));
}

void WindowPeer::report_page_rows() {
  for (int n = 1; n <= window_.control_count(); ++n) {
    ListControl* l = list(n);
    if (!l) continue;
    ControlState& s = state(n);
    const int rows = l->whole_rows();
    if (s.page_rows == rows) continue;
    const bool had_page = s.page_rows > 0;
    s.page_rows = rows;
    // The first count comes before any page is built; a later one means the
    // page no longer fills the list.
    if (had_page) post(Event{EventKind::PageResized, n, rows});
  }
}

QRect WindowPeer::screen_area() const {
  QScreen* where = screen() ? screen() : QGuiApplication::primaryScreen();
  return where ? where->availableGeometry() : QRect();
}

QPoint WindowPeer::on_screen(QPoint at) const {
  const QRect area = screen_area();
  if (area.isEmpty()) return at;
  // The frame counts where the platform has told its size.
  const QSize outer = frameGeometry().size().expandedTo(size());
  at.setX(std::max(area.left(), std::min(at.x(), area.right() + 1 - outer.width())));
  at.setY(std::max(area.top(), std::min(at.y(), area.bottom() + 1 - outer.height())));
  return at;
}

void WindowPeer::move_to_position() {
  const QRect area = screen_area();
  if (area.isEmpty() || window_.definition().full_screen) return;
  if (const auto& position = window_.position()) {
    move(on_screen(area.topLeft() + QPoint(units_.x(position->first), units_.y(position->second))));
    placed_ = true;
  } else if (window_.definition().centred) {
    move(on_screen(area.center() - QPoint(width() / 2, height() / 2)));
    placed_ = true;
  }
}

void WindowPeer::keep_on_screen() {
  if (window_.definition().full_screen || (!placed_ && !isVisible())) return;
  const QPoint at = on_screen(pos());
  if (at != pos()) move(at);
}

// ---------------------------------------------------------------- syncing

void WindowPeer::set_text(int n, const std::string& text) {
  QWidget* w = widgets_[n - 1];
  const QString q = to_qt(text);
  switch (def(n).kind) {
    case ControlKind::Prompt: {
      auto* label = static_cast<QLabel*>(w);
      label->setText(label->buddy() ? q : without_mnemonics(q));
      if (def(n).width <= 0 || def(n).height <= 0) place(n);
      break;
    }
    case ControlKind::Entry: {
      // Only a new text from the procedure ends the person's pending edit.
      auto* edit = static_cast<QLineEdit*>(w);
      if (edit->text() != q) {
        edit->setText(q);
        edited_[n - 1] = false;
      }
      break;
    }
    case ControlKind::Button:
      static_cast<QPushButton*>(w)->setText(q);
      break;
    case ControlKind::Radio:
      static_cast<QRadioButton*>(w)->setText(q);
      break;
    case ControlKind::OptionBox:
      static_cast<QGroupBox*>(w)->setTitle(q);
      break;
    default:
      break;  // the other kinds show no text of their own
  }
}

void WindowPeer::apply(int n, bool full) {
  const ControlState& s = window_.control(n);
  const ControlState& was = shown_[n - 1];
  const ControlKind kind = def(n).kind;
  QWidget* w = widgets_[n - 1];
  if (full || s.font != was.font) {
    apply_font(n);
    place(n);
  }
  if (full || s.text != was.text) set_text(n, s.text);
  if (full || s.enabled != was.enabled) w->setEnabled(s.enabled);
  if (full || s.visible != was.visible) w->setVisible(s.visible);
  if (kind == ControlKind::DropList && (full || s.value != was.value)) {
    auto* combo = static_cast<QComboBox*>(w);
    combo->setCurrentIndex(s.value >= 1 && s.value <= combo->count() ? s.value - 1 : -1);
  }
  if (ListControl* l = list(n)) {
    if (full || s.headers != was.headers) l->set_headers(s.headers);
    if (full || s.rows != was.rows) l->set_rows(s.rows);
    if (full || s.rows != was.rows || s.value != was.value) l->set_selected(s.value);
    if (full || s.thumb != was.thumb) l->set_thumb(s.thumb);
    if (full || s.scroll_bar != was.scroll_bar) l->set_scroll_bar_shown(s.scroll_bar);
  }
}

void WindowPeer::sync_radios(bool full) {
  for (int n = 1; n <= window_.control_count(); ++n) {
    const ControlKind kind = def(n).kind;
    if (kind == ControlKind::Radio && !box_of(n)) {
      if (full || state(n).value != shown_[n - 1].value)
        static_cast<QRadioButton*>(widgets_[n - 1])->setChecked(state(n).value == 1);
      continue;
    }
    if (kind != ControlKind::OptionBox) continue;
    const std::vector<int> radios = radios_of(n);
    // The box's choice wins; otherwise a radio the procedure set to 1.
    int chosen = -1;
    if (full || state(n).value != shown_[n - 1].value) {
      chosen = state(n).value;
    } else {
      for (size_t i = 0; i < radios.size(); ++i)
        if (state(radios[i]).value == 1 && shown_[radios[i] - 1].value != 1)
          chosen = static_cast<int>(i) + 1;
    }
    if (chosen < 0) continue;
    state(n).value = chosen;
    for (size_t i = 0; i < radios.size(); ++i) {
      const bool on = static_cast<int>(i) + 1 == chosen;
      state(radios[i]).value = on ? 1 : 0;
      auto* radio = static_cast<QRadioButton*>(widgets_[radios[i] - 1]);
      // An exclusive radio cannot be unchecked directly.
      radio->setAutoExclusive(false);
      radio->setChecked(on);
      radio->setAutoExclusive(true);
    }
    set_tab_stop(n);
  }
}

void WindowPeer::choose_radio(int radio) {
  const int box = box_of(radio);
  if (!box) {
    state(radio).value = shown_[radio - 1].value = 1;
    post(Event{EventKind::Accepted, radio});
    return;
  }
  const std::vector<int> radios = radios_of(box);
  for (size_t i = 0; i < radios.size(); ++i) {
    const bool on = radios[i] == radio;
    state(radios[i]).value = shown_[radios[i] - 1].value = on ? 1 : 0;
    if (on) state(box).value = shown_[box - 1].value = static_cast<int>(i) + 1;
  }
  set_tab_stop(box);
  post(Event{EventKind::Accepted, box});
}

void WindowPeer::set_tab_stop(int box) {
  // Tab comes into a box at its chosen radio (the first while none is);
  // the arrow keys move between them, as in Qt's own exclusive groups.
  const std::vector<int> radios = radios_of(box);
  if (radios.empty()) return;
  int stop = radios.front();
  for (int r : radios)
    if (state(r).value == 1) stop = r;
  for (int r : radios) widgets_[r - 1]->setFocusPolicy(r == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void WindowPeer::sync(bool full) {
  if (shut_down_) return;
  syncing_ = true;
  // Taken first: disabling the focused control below makes Qt move the
  // focus on, which must not replace what the procedure asked for.
  const int focus = window_.focused();
  if (full || window_.font() != shown_font_) {
    apply_window_font();
    full = true;  // every control inherits the window font and its units
  }
  if (full || window_.caption() != shown_caption_) setWindowTitle(to_qt(window_.caption()));
  for (int n = 1; n <= window_.control_count(); ++n) apply(n, full);
  sync_radios(full);
  if (full) {
    place_all();
  } else {
    spread();      // an entry's font may have changed
    fit_window();  // a list's columns may have grown with its page
  }
  report_page_rows();
  if (full || window_.position() != shown_position_) move_to_position();
  if (full || window_.timer() != shown_timer_) {
    if (window_.timer() > 0)
      timer_.start(window_.timer() * 10);
    else
      timer_.stop();
  }
  if (focus >= 1 && focus <= window_.control_count()) {
    QWidget* target = focus_target(focus);
    if (target && (full || focus != shown_focus_ || !target->hasFocus())) target->setFocus(Qt::OtherFocusReason);
  }

  for (int n = 1; n <= window_.control_count(); ++n) shown_[n - 1] = window_.control(n);
  shown_caption_ = window_.caption();
  shown_font_ = window_.font();
  shown_position_ = window_.position();
  shown_timer_ = window_.timer();
  shown_focus_ = focus;
  synced_generation_ = window_.generation();
  syncing_ = false;
}

void WindowPeer::present() {
  if (shut_down_) return;
  if (!presented_) {
    presented_ = true;
    if (window_.definition().full_screen)
      showFullScreen();
    else
      show();
  }
  if (!isActiveWindow()) {
    raise();
    activateWindow();
  }
}

void WindowPeer::shut_down() {
  shut_down_ = true;
  timer_.stop();
}

}  // namespace warden::ui::qt
