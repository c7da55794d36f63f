// The Qt peer of one Window: a QDialog with a widget for each control.
//
// The peer builds its widgets from the window's definition, shows the
// window's state on them (sync), and turns what the person does into events
// posted to the window, updating the window's state (entry text, choices,
// selection) on the way. It never closes itself: a close request is only
// reported, and the window procedure decides.
#pragma once

#include <QDialog>
#include <QTimer>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "ui/qt/qt_convert.h"
#include "ui/toolkit.h"

namespace warden::ui::qt {

class ListControl;

// The property that tells which control a widget belongs to.
inline constexpr const char* kControlPropertyName = "wardenControl";

class WindowPeer final : public QDialog {
 public:
  // `wake` is called after each event the peer posts to the window.
  WindowPeer(Window& window, std::function<void()> wake);

  // Shows the window's state on the widgets: everything when `full`, else
  // only what changed since the last sync.
  void sync(bool full);
  // Shows the dialog (modal; full screen when the definition says so) and
  // makes it the active window.
  void present();
  // Stops all reporting; the peer is about to be destroyed.
  void shut_down();

  uint64_t synced_generation() const { return synced_generation_; }
  // The widget of a control (for a list, its ListControl); null if none.
  QWidget* widget(int control) const;
  ListControl* list(int control) const;

  // Any accept/reject is a request to close, reported to the procedure.
  void done(int result) override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  const ControlDef& def(int control) const { return window_.control_def(control); }
  ControlState& state(int control) { return window_.control(control); }
  bool quiet() const { return syncing_ || shut_down_; }

  void build();
  QWidget* make(int control);
  // Sends the widget's and its children's keys and clicks through eventFilter.
  void watch(QWidget* widget);
  QFont control_font(int control) const;
  std::optional<Font> effective_font(int control) const;
  void apply_window_font();
  void apply_font(int control);
  void place(int control);
  void place_all();
  // The window as large as its definition and its controls with a margin.
  void fit_window();
  bool covers_window(int control) const;
  // Moves the controls an entry wider than its dialog units would cover.
  void spread();
  // The width an entry needs to show the widest text it takes, whole.
  int entry_width(int control) const;
  // The least size a control's text (or a box's radios) needs.
  QSize text_room(int control, QSize size) const;
  QSize radio_size(int radio) const;
  QSize box_room(int box) const;
  // Tells the window how many rows each list shows; a change is reported.
  void report_page_rows();
  void apply(int control, bool full);
  void set_text(int control, const std::string& text);
  void sync_radios(bool full);
  void choose_radio(int radio);
  std::vector<int> radios_of(int box) const;
  int box_of(int radio) const;
  // The screen's area that windows may use (none: no screen known).
  QRect screen_area() const;
  // Where a window asked for at `at` stands: inside the area, or at its
  // top left corner where it is larger.
  QPoint on_screen(QPoint at) const;
  void move_to_position();
  // Pulls a window that grew or moved past the area's edge back inside.
  void keep_on_screen();
  // Makes the box's chosen radio the one Tab reaches.
  void set_tab_stop(int box);
  QWidget* focus_target(int control) const;

  void post(Event event);
  // Enter on a push button presses it (true: the key was taken).
  bool pressed_by_enter(QKeyEvent* event, QObject* target);
  bool registered_key(QKeyEvent* event, QObject* target);
  void escape();
  int control_of(QObject* object) const;

  Window& window_;
  std::function<void()> wake_;
  std::vector<QWidget*> widgets_;
  // Per control: its rectangle at its own place, how much wider than its
  // dialog units an entry is, and how far right spread() moved it.
  std::vector<QRect> home_;
  std::vector<int> grown_;
  std::vector<int> pushed_;
  std::vector<ControlState> shown_;
  std::vector<bool> edited_;  // entry text changed by the person since last accepted
  std::string shown_caption_;
  std::optional<Font> shown_font_;
  std::optional<std::pair<int, int>> shown_position_;
  int shown_focus_ = -1;
  int shown_timer_ = -1;
  uint64_t synced_generation_ = 0;
  DialogUnits units_;
  QTimer timer_;
  bool syncing_ = false;
  bool shut_down_ = false;
  bool presented_ = false;
  bool placed_ = false;  // moved to a position or centre of its own
  bool deactivated_ = false;
};

}  // namespace warden::ui::qt
