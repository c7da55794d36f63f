// The list control of the Qt backend: a header, optional column groups, one
// page of rows, and a scroll bar of its own.
//
// The browse engine holds the page and decides what scrolling means, so the
// control never scrolls: it shows exactly the rows it is given, its thumb sits
// where the engine puts it, and arrows, track, thumb, wheel and the paging
// keys are reported as scroll events instead of being acted on. This is the
// one control with real behaviour of its own, hence its own file.
#pragma once

#include <QScrollBar>
#include <QStyle>
#include <QTreeWidget>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "ui/qt/qt_convert.h"
#include "ui/toolkit.h"

namespace warden::ui::qt {

// The rows view. Qt's own scrolling is switched off: scrollTo does nothing.
class PageView final : public QTreeWidget {
 public:
  explicit PageView(QWidget* parent);
  void scrollTo(const QModelIndex& index, ScrollHint hint) override;
};

// The engine's scroll bar: range 0..100, the thumb at the engine's position.
class PageScrollBar final : public QScrollBar {
 public:
  explicit PageScrollBar(QWidget* parent);
  // Where a part (arrow, track, thumb) of the bar lies, in its own pixels.
  QRect part_rect(QStyle::SubControl part) const;
};

// The band above the header that names the column groups.
class GroupBand final : public QWidget {
 public:
  GroupBand(QWidget* parent, QTreeWidget* view, std::vector<ColumnGroup> groups,
            std::vector<int> column_groups);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QTreeWidget* view_;
  std::vector<ColumnGroup> groups_;
  std::vector<int> column_groups_;
};

class ListControl final : public QWidget {
 public:
  // `report` receives what the person did, without a control number:
  // NewSelection (value = row), ScrollUp/Down, PageUp/Down, ScrollTop/Bottom,
  // ScrollDrag (value 0..100), AlertKey DoubleClick, AlertKey with key None
  // for a typed character (value = its code), and RightClick. Nothing is
  // reported while the control is being set.
  using Report = std::function<void(Event event)>;

  ListControl(QWidget* parent, const ControlDef& definition, Report reporter);

  PageView* view() const { return view_; }
  // Told the column (1-based) of every mouse click on the rows.
  void on_column_clicked(std::function<void(int column)> told) { column_clicked_ = std::move(told); }
  PageScrollBar* scroll_bar() const { return bar_; }

  // The size the control takes when the definition leaves it open.
  static QSize natural_size(const ControlDef& definition, const DialogUnits& units,
                            const QFont& font);
  // Places the control and sizes its columns and rows for the window's units;
  // it grows wider than `geometry` where its columns need the room.
  void place(const QRect& geometry, const DialogUnits& units);
  // Whole rows the control shows below its header at its font.
  int whole_rows() const { return whole_rows_; }
  // The width its columns, scroll bar and frame take.
  int needed_width() const;

  void set_headers(const std::vector<std::string>& headers);
  void set_rows(const std::vector<std::vector<std::string>>& rows);
  // The highlighted row, 1-based; 0 for none.
  void set_selected(int row);
  void set_thumb(int thumb);
  void set_scroll_bar_shown(bool shown);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool key_pressed(QKeyEvent* event);
  void report(EventKind kind, int32_t value = 0, Key key = Key::None);
  void arrange();
  void scroll_action(int action);
  int current_row() const;  // 1-based, 0 for none
  void update_row_heights();
  // Columns at least as wide as the definition, their header and every cell
  // shown; the control grows when they need more than it has.
  void fit_columns();

  ControlDef def_;
  Report report_;
  std::function<void(int)> column_clicked_;
  PageView* view_;
  PageScrollBar* bar_;
  GroupBand* band_ = nullptr;
  QRect area_;
  DialogUnits units_;
  int thumb_ = 0;
  int row_height_ = 0;
  int whole_rows_ = 1;
  bool quiet_ = false;
};

}  // namespace warden::ui::qt
