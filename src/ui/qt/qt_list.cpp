// The list control of the Qt backend (see qt_list.h).
#include "ui/qt/qt_list.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QStyleOptionSlider>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace warden::ui::qt {

// Shows one page of rows and turns what the person does with it into events, leaving all scrolling
// to the engine. Rows, headers, selection and thumb are set from outside; keys, wheel, clicks and
// the scroll bar go out through report(). While the setters change the widgets, quiet_ holds
// reports back, so the engine does not hear its own changes. Column widths are settled first and
// the layout follows from them: place(), set_headers() and set_rows() all end in fit_columns(),
// which ends in arrange().
PageView::PageView(QWidget* parent) : QTreeWidget(parent) {
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setUniformRowHeights(true);
  setAllColumnsShowFocus(true);
  setAutoScroll(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::StrongFocus);
  header()->setSectionsMovable(false);
  header()->setStretchLastSection(true);
}

// The page is all there is to see: nothing to scroll to.
void PageView::scrollTo(const QModelIndex&, ScrollHint) {}

PageScrollBar::PageScrollBar(QWidget* parent) : QScrollBar(Qt::Vertical, parent) {
  // The bar shows a position from 0 to 100, not a row number, as the control knows only the page
  // it was given.
  setRange(0, 100);
  setSingleStep(1);
  setPageStep(20);
  setFocusPolicy(Qt::NoFocus);
}

QRect PageScrollBar::part_rect(QStyle::SubControl part) const {
  QStyleOptionSlider option;
  initStyleOption(&option);
  return style()->subControlRect(QStyle::CC_ScrollBar, &option, part, this);
}

GroupBand::GroupBand(QWidget* parent, QTreeWidget* view, std::vector<ColumnGroup> groups,
                     std::vector<int> column_groups)
    : QWidget(parent),
      view_(view),
      groups_(std::move(groups)),
      column_groups_(std::move(column_groups)) {
  // The band draws from the header's section positions, so it has to be repainted whenever a
  // column changes width.
  connect(view_->header(), &QHeaderView::sectionResized, this, [this] { update(); });
}

void GroupBand::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QHeaderView* header = view_->header();
  // Turns a position in the header into one in the band: the distance between the two widgets plus
  // the view's frame.
  const int offset = view_->geometry().x() - geometry().x() + view_->viewport()->geometry().x();
  const int columns = header->count();
  // Runs of neighbouring columns of one group share a section; a column
  // outside every group gets an empty one.
  for (int first = 0; first < columns;) {
    // A column without an entry counts as outside every group. With groups 0, 0, -1, 1 the
    // sections cover columns 0 to 1, then 2, then 3.
    const int group = first < static_cast<int>(column_groups_.size()) ? column_groups_[first] : -1;
    int last = first;
    while (group >= 0 && last + 1 < columns && last + 1 < static_cast<int>(column_groups_.size()) &&
           column_groups_[last + 1] == group)
      ++last;
    const int left = offset + header->sectionViewportPosition(first);
    const int right = offset + header->sectionViewportPosition(last) + header->sectionSize(last);
    QStyleOptionHeader option;
    option.initFrom(this);
    option.rect = QRect(left, 0, right - left, height());
    option.textAlignment = Qt::AlignCenter;
    if (group >= 0 && group < static_cast<int>(groups_.size()))
      option.text = to_qt(groups_[group].header);
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    first = last + 1;
  }
}

ListControl::ListControl(QWidget* parent, const ControlDef& definition, Report reporter)
    : QWidget(parent),
      def_(definition),
      report_(std::move(reporter)),
      view_(new PageView(this)),
      bar_(new PageScrollBar(this)) {
  // The tree needs at least one column, so a definition without columns gets a single blank one.
  const int columns = std::max<int>(1, static_cast<int>(def_.columns.size()));
  view_->setColumnCount(columns);
  QStringList labels;
  std::vector<int> column_groups;
  for (int c = 0; c < columns; ++c) {
    const ListColumn column = c < static_cast<int>(def_.columns.size()) ? def_.columns[c] : ListColumn{};
    labels << to_qt(column.header);
    column_groups.push_back(column.group);
    view_->headerItem()->setTextAlignment(
        c, (column.header_right_aligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  view_->setHeaderLabels(labels);
  if (!def_.groups.empty()) band_ = new GroupBand(this, view_, def_.groups, column_groups);

  // The viewport gets the mouse and wheel events, the view the keys, and the bar its own wheel
  // events; eventFilter() tells them apart by the watched object.
  view_->viewport()->installEventFilter(this);
  view_->installEventFilter(this);
  bar_->installEventFilter(this);

  // The current cell also changes column within a row: only a new row counts.
  connect(view_, &QTreeWidget::currentItemChanged, this,
          [this](QTreeWidgetItem* current, QTreeWidgetItem* previous) {
            if (current != previous) report(EventKind::NewSelection, current_row());
          });
  connect(view_, &QTreeWidget::itemDoubleClicked, this,
          [this] { report(EventKind::AlertKey, 0, Key::DoubleClick); });
  connect(bar_, &QAbstractSlider::actionTriggered, this, [this](int action) { scroll_action(action); });
  connect(bar_, &QAbstractSlider::sliderReleased, this, [this] {
    // The position is read before set_thumb() puts the old one back. A thumb dragged from 30 to 70
    // reports 70 and stands at 30 until the engine sets it.
    const int position = bar_->sliderPosition();
    set_thumb(thumb_);  // the engine decides where the thumb goes
    report(EventKind::ScrollDrag, position);
  });
}

namespace {
int header_height(const QFont& font) { return QFontMetrics(font).height() + 8; }
int plain_row_height(const QFont& font) { return QFontMetrics(font).height() + 2; }
// An estimate of the view's frame for sizing before a control exists; arrange() uses the real
// frame width.
constexpr int kFrame = 2;
}  // namespace

// Adds up the defined sizes before any widget is built. With 8 pixel characters, columns of 40 and
// 60 units take 80 + 120 = 200 pixels; with a font 16 pixels high, 10 rows take 24 + 10 * 18 =
// 204. The scroll bar's width, the frame and, with groups, a second header height are added to
// that.
QSize ListControl::natural_size(const ControlDef& definition, const DialogUnits& units,
                                const QFont& font) {
  int width = 0;
  for (const ListColumn& column : definition.columns) width += units.x(column.width);
  if (definition.columns.empty()) width = units.x(100);
  const int bar = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  int height = header_height(font) + std::max(1, definition.rows) * plain_row_height(font);
  if (!definition.groups.empty()) height += header_height(font);
  return QSize(width + bar + 2 * kFrame, height + 2 * kFrame);
}

void ListControl::place(const QRect& geometry, const DialogUnits& units) {
  // Units and area are stored first because fit_columns() reads both. It may leave the control
  // wider than the geometry given here.
  units_ = units;
  setGeometry(geometry);
  area_ = QRect(QPoint(0, 0), geometry.size());
  fit_columns();
}

namespace {
// The room a cell's text leaves on each side of it, as the item delegate draws.
int cell_margin(const QWidget* view) {
  return view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
}
}  // namespace

// Gives each column the largest of its defined width, its header's hint and its widest text, then
// widens for group captions and grows the control if the columns no longer fit. Widths are worked
// out afresh on each call, so a column can narrow again when its texts get shorter.
void ListControl::fit_columns() {
  const int columns = static_cast<int>(def_.columns.size());
  // Fractional widths: the view cuts a text that needs a part of a pixel more.
  const QFontMetricsF metrics(view_->font());
  const int margin = cell_margin(view_);
  std::vector<int> widths(columns);
  for (int c = 0; c < columns; ++c) {
    int width = std::max(units_.x(def_.columns[c].width), view_->header()->sectionSizeHint(c));
    for (int r = 0; r < view_->topLevelItemCount(); ++r)
      width = std::max(width, static_cast<int>(std::ceil(metrics.horizontalAdvance(view_->topLevelItem(r)->text(c)))) +
                                  2 * margin + 1);
    widths[c] = width;
  }
  // A group's caption needs the room of the columns under it together.
  if (band_) {
    const QFontMetrics band_metrics(band_->font());
    const int header_margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    for (int first = 0; first < columns;) {
      const int group = def_.columns[first].group;
      int last = first, span = widths[first];
      while (group >= 0 && last + 1 < columns && def_.columns[last + 1].group == group) span += widths[++last];
      if (group >= 0 && group < static_cast<int>(def_.groups.size())) {
        const int needed = band_metrics.horizontalAdvance(to_qt(def_.groups[group].header)) + 4 * header_margin;
        // The last column of the group takes the whole shortfall: a caption needing 100 over
        // columns of 50 and 30 widens the second to 50.
        if (span < needed) widths[last] += needed - span;
      }
      first = last + 1;
    }
  }
  for (int c = 0; c < columns; ++c)
    if (view_->columnWidth(c) != widths[c]) view_->setColumnWidth(c, widths[c]);
  // The area is empty until place() has run, and then there is nothing to grow. Otherwise it only
  // grows here; place() is what sets it back.
  if (!area_.isEmpty() && needed_width() > area_.width()) {
    area_.setWidth(needed_width());
    resize(area_.size());
  }
  arrange();
}

int ListControl::needed_width() const {
  int width = 0;
  for (int c = 0; c < static_cast<int>(def_.columns.size()); ++c) width += view_->columnWidth(c);
  if (def_.columns.empty()) return 0;
  // isHidden() is true for a bar hidden on purpose, but not for one that is merely off screen
  // because its window has not been shown yet, so the width is right before the first show.
  const int bar = bar_->isHidden() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  return width + bar + 2 * view_->frameWidth();
}

// Lays out band, rows view and scroll bar inside the control; a hidden bar
// leaves its room to the rows.
void ListControl::arrange() {
  const int bar = bar_->isHidden() ? 0 : style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  const int band = band_ ? header_height(font()) : 0;
  // The floor of 0 keeps a control narrower than its scroll bar from handing out a negative width.
  const int width = std::max(0, area_.width() - bar);
  if (band_) band_->setGeometry(0, 0, width, band);
  view_->setGeometry(0, band, width, std::max(0, area_.height() - band));
  bar_->setGeometry(width, 0, bar, area_.height());

  // Rows keep the font's height; the page is as many as fit whole.
  const int header = view_->header()->isHidden() ? 0 : view_->header()->sizeHint().height();
  const int inside = view_->height() - header - 2 * view_->frameWidth();
  row_height_ = plain_row_height(view_->font());
  // With 187 pixels inside and rows of 18, 10 rows fit whole. At least one is counted, however low
  // the control is.
  whole_rows_ = std::max(1, inside / row_height_);
  // Has to follow the new row_height_, which it hands to the rows already there; set_rows() gives
  // it to rows added later.
  update_row_heights();
  if (band_) band_->update();
}

// A size hint must be valid (no negative width) to be taken at all.
void ListControl::update_row_heights() {
  for (int r = 0; r < view_->topLevelItemCount(); ++r)
    view_->topLevelItem(r)->setSizeHint(0, QSize(0, row_height_));
}

void ListControl::set_headers(const std::vector<std::string>& headers) {
  QTreeWidgetItem* header = view_->headerItem();
  // Columns beyond the given headers keep their old text. A longer header can raise its size hint,
  // so the columns are fitted again afterwards.
  for (int c = 0; c < view_->columnCount() && c < static_cast<int>(headers.size()); ++c)
    header->setText(c, to_qt(headers[c]));
  fit_columns();
}

void ListControl::set_rows(const std::vector<std::vector<std::string>>& rows) {
  // Deleting or adding rows can move the current item, which must not be reported as the person's
  // choice. quiet_ is a plain flag, not a counter: a setter called inside another would switch
  // reports on again too early.
  quiet_ = true;
  const int count = static_cast<int>(rows.size());
  while (view_->topLevelItemCount() > count) delete view_->takeTopLevelItem(view_->topLevelItemCount() - 1);
  while (view_->topLevelItemCount() < count) {
    // Naming the view as parent appends the row and makes the view its owner.
    auto* item = new QTreeWidgetItem(view_);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setSizeHint(0, QSize(0, row_height_));
    for (int c = 0; c < static_cast<int>(def_.columns.size()); ++c)
      if (def_.columns[c].right_aligned) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
  }
  for (int r = 0; r < count; ++r) {
    QTreeWidgetItem* item = view_->topLevelItem(r);
    for (int c = 0; c < view_->columnCount(); ++c) {
      // A row with fewer texts than columns gets blank cells, so nothing of the previous page
      // stays visible.
      const QString text = c < static_cast<int>(rows[r].size()) ? to_qt(rows[r][c]) : QString();
      if (item->text(c) != text) item->setText(c, text);
    }
  }
  // The page always starts at its first row, even if the view moved while rows were changed.
  view_->verticalScrollBar()->setValue(0);
  fit_columns();
  quiet_ = false;
}

void ListControl::set_selected(int row) {
  quiet_ = true;
  // Rows are counted from 1; 0 or a number past the page clears the selection.
  if (row >= 1 && row <= view_->topLevelItemCount()) {
    view_->setCurrentItem(view_->topLevelItem(row - 1));
  } else {
    view_->setCurrentItem(nullptr);
    view_->clearSelection();
  }
  quiet_ = false;
}

void ListControl::set_thumb(int thumb) {
  // The clamped value is kept in thumb_, which the scroll handlers use to put the bar back after
  // the person moves it.
  thumb_ = std::clamp(thumb, 0, 100);
  quiet_ = true;
  bar_->setSliderPosition(thumb_);
  bar_->setValue(thumb_);
  quiet_ = false;
}

void ListControl::set_scroll_bar_shown(bool shown) {
  // isHidden() differs from shown exactly when the bar is already as asked, so this leaves early
  // without a new layout.
  if (bar_->isHidden() != shown) return;
  bar_->setVisible(shown);
  arrange();
}

int ListControl::current_row() const {
  QTreeWidgetItem* item = view_->currentItem();
  // Counted from 1 like set_selected(), with 0 for no current row.
  return item ? view_->indexOfTopLevelItem(item) + 1 : 0;
}

void ListControl::report(EventKind kind, int32_t value, Key key) {
  if (quiet_ || !report_) return;
  report_(Event{kind, 0, value, key});
}

// Turns a step on the bar into a request to the engine and takes the bar's own movement back.
void ListControl::scroll_action(int action) {
  if (quiet_) return;
  EventKind kind;
  switch (action) {
    case QAbstractSlider::SliderSingleStepAdd: kind = EventKind::ScrollDown; break;
    case QAbstractSlider::SliderSingleStepSub: kind = EventKind::ScrollUp; break;
    case QAbstractSlider::SliderPageStepAdd: kind = EventKind::PageDown; break;
    case QAbstractSlider::SliderPageStepSub: kind = EventKind::PageUp; break;
    case QAbstractSlider::SliderToMinimum: kind = EventKind::ScrollTop; break;
    case QAbstractSlider::SliderToMaximum: kind = EventKind::ScrollBottom; break;
    default: return;  // the thumb being dragged: reported when let go
  }
  // Qt has moved the slider position by now but not yet taken it over as the value. Restoring it
  // here cancels the step, so the thumb waits for set_thumb().
  bar_->setSliderPosition(thumb_);
  report(kind);
}

// Returns true when the key was turned into an event, and false to let the view handle it.
// Movement inside the page is left to the view, whose change of current row is then reported as a
// new selection; only a move past the edge asks the engine to scroll.
bool ListControl::key_pressed(QKeyEvent* event) {
  // Keypad arrows carry an extra modifier and would otherwise match none of the cases.
  const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
  const int rows = view_->topLevelItemCount();
  const int row = current_row();
  if (modifiers == Qt::NoModifier) {
    switch (event->key()) {
      case Qt::Key_Up:
        if (row > 1) return false;
        report(EventKind::ScrollUp);
        return true;
      case Qt::Key_Down:
        // On a page of 10 rows, Down on row 4 is left to the view, while Down on row 10 asks for
        // the next row. An empty page asks as well, and the next line lets the view pick a row
        // when none is current.
        if (rows > 0 && row >= 1 && row < rows) return false;
        if (rows > 0 && row == 0) return false;
        report(EventKind::ScrollDown);
        return true;
      case Qt::Key_PageUp: report(EventKind::PageUp); return true;
      case Qt::Key_PageDown: report(EventKind::PageDown); return true;
      default: break;
    }
  }
  if (modifiers == Qt::ControlModifier) {
    if (event->key() == Qt::Key_Home) return report(EventKind::ScrollTop), true;
    if (event->key() == Qt::Key_End) return report(EventKind::ScrollBottom), true;
  }
  // A character typed on the list goes to the engine's locator.
  const QString text = event->text();
  // Enter, Tab and Esc are not printable and stay with the view. Shift is allowed for capitals,
  // and "A" is sent as 65.
  if ((modifiers & ~Qt::ShiftModifier) == Qt::NoModifier && text.size() == 1 && text[0].isPrint()) {
    report(EventKind::AlertKey, static_cast<int32_t>(text[0].unicode()));
    return true;
  }
  return false;
}

// Returning true here stops the event before the watched widget sees it.
bool ListControl::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched == view_) return key_pressed(static_cast<QKeyEvent*>(event));
      break;
    case QEvent::Wheel: {
      if (watched != view_->viewport() && watched != bar_) break;
      // One wheel event scrolls one step, however large its delta. A purely sideways turn has a
      // delta of 0 and is swallowed without a report.
      const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
      if (delta > 0) report(EventKind::ScrollUp);
      if (delta < 0) report(EventKind::ScrollDown);
      return true;
    }
    case QEvent::MouseButtonPress: {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (watched == view_->viewport() && column_clicked_) {
        const int column = view_->columnAt(mouse->position().toPoint().x());
        // Told for every mouse button, and before the press can change the selection. Columns
        // count from 1; a press beside the columns gives -1 and is not passed on.
        if (column >= 0) column_clicked_(column + 1);
      }
      if (watched != view_->viewport() || mouse->button() != Qt::RightButton) break;
      // The row under the pointer becomes the selection before the click.
      QTreeWidgetItem* item = view_->itemAt(mouse->position().toPoint());
      // Changing the current item reports the new selection first, so the engine knows the row by
      // the time the right click arrives.
      if (item && item != view_->currentItem()) view_->setCurrentItem(item);
      view_->setFocus(Qt::MouseFocusReason);
      report(EventKind::RightClick);
      return true;
    }
    default:
      break;
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace warden::ui::qt
