// The window toolkit: window definitions, the window a procedure drives, the
// events it handles, and the small services beside them (message box, font
// dialog, context menu, halt). Folders, clock and random numbers are not
// windows: they live in platform/.
//
// Every window procedure of the system is written once against this header,
// as a definition followed by an event loop:
//
//     Window window(definition);
//     window.open();
//     while (auto event = window.accept()) { ... }
//
// The Window object holds the window's whole state (each control's text,
// value, enabled, visible, font; a list's headers and page rows). A Backend
// shows that state and turns what the person does into events: ui/qt shows
// real Qt widgets, ui/headless lets a test driver play the person.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace warden::ui {

// A font; `style` is the platform style value: weight (400 normal, 700 bold,
// 0 = normal) plus kItalic/kUnderline/kStrikeout flags. Colour is 0xBBGGRR.
struct Font {
  std::string typeface;
  int32_t size = 10;
  int32_t colour = 0;
  int32_t style = 0;
  bool operator==(const Font&) const = default;
};
inline constexpr int32_t kWeightBold = 700;
inline constexpr int32_t kItalic = 0x1000;
inline constexpr int32_t kUnderline = 0x2000;
inline constexpr int32_t kStrikeout = 0x4000;

enum class ControlKind : uint8_t {
  Prompt,       // static text
  Entry,        // text entry with a picture
  Button,
  OptionBox,    // holds the Radio controls that name it as `option_box`
  Radio,
  DropList,     // drop-down list fed from `items`
  List,         // list control showing one page of rows (browse engine)
  Image,
  ClickRegion,  // transparent region that reports Accepted when clicked
  Box,          // filled background box
};

enum class Picture : uint8_t {
  Text,      // `length` characters (code points)
  Number,    // signed number of `length` digits
  Password,  // `length` characters, echo hidden
};

// A list column; `group` is the index of its column group, or -1. Its
// data and its header are aligned each on its own: left unless set.
struct ListColumn {
  std::string header;
  int width = 40;  // dialog units
  int group = -1;
  bool right_aligned = false;         // the data
  bool header_right_aligned = false;  // the header
};
struct ColumnGroup {
  std::string header;
};

// One control. Positions and sizes are dialog units from the window's top
// left; a width or height of 0 means the control's natural size.
struct ControlDef {
  ControlKind kind = ControlKind::Prompt;
  std::string text;  // prompt, button, radio and box caption; entry start value
  int x = 0, y = 0, width = 0, height = 0;
  Picture picture = Picture::Text;
  int length = 0;              // entry characters or digits
  int bytes = 0;               // Text entry: at most this many UTF-8 bytes (its field's width), 0: no such limit
  bool default_button = false;
  bool cancel_button = false;
  int option_box = 0;          // Radio: control number of its OptionBox
  std::vector<std::string> items;  // DropList entries
  std::vector<ListColumn> columns;  // List
  std::vector<ColumnGroup> groups;  // List
  int rows = 0;                // List: rows in a page
  std::string image;           // Image: resource name, e.g. "logo"
  int32_t fill_colour = -1;    // Box: 0xBBGGRR, -1 = window background
  std::optional<Font> font;    // the control's own font, if any
};

struct WindowDef {
  std::string caption;
  int width = 0, height = 0;  // dialog units
  std::optional<Font> font;   // none: the platform default
  bool centred = true;
  bool full_screen = false;   // frameless, covering the screen
  int32_t background = -1;    // 0xBBGGRR, -1 = platform default
  bool always_on_top = false;
  std::vector<ControlDef> controls;  // control number = index + 1
};

// Keys a window may register with register_key().
enum class Key : uint8_t { None, DoubleClick, Insert, Delete, CtrlEnter, Space, CtrlF8, Escape, Enter };

enum class EventKind : uint8_t {
  OpenWindow,     // first event after open()
  GainFocus,      // the window became active again
  Accepted,       // button pressed, entry value accepted, region clicked
  NewSelection,   // list: selected row changed (value = row, 1-based)
  ScrollUp,       // list: line up past the first row
  ScrollDown,     // list: line down past the last row
  PageUp,
  PageDown,
  ScrollTop,
  ScrollBottom,
  ScrollDrag,     // list: thumb dragged, value = 0..100
  AlertKey,       // a registered key; key names it. On a list, a character
                  // typed there: key None, value = its Unicode code
  RightClick,     // right mouse button over a control (0: the window)
  CloseRequest,   // the person asked to close the window
  CloseDown,      // the session or the program is ending
  Timer,
  PageResized,    // list: the number of whole rows it shows changed (value = rows)
};

struct Event {
  EventKind kind = EventKind::OpenWindow;
  int control = 0;  // control number, 0 for the window
  int32_t value = 0;
  Key key = Key::None;
};

// The runtime state of one control, as the procedure sets it and the person
// changes it.
struct ControlState {
  std::string text;     // prompt/button text, entry contents
  int32_t value = 0;    // radio: 1 when chosen; option box/drop list: choice (1-based); list: selected row
  bool enabled = true;
  bool visible = true;
  std::optional<Font> font;
  std::vector<std::string> headers;            // List: column headers
  std::vector<std::vector<std::string>> rows;  // List: the page shown
  int32_t thumb = 0;                           // List: scroll bar thumb 0..100
  int32_t column = 0;                          // List: column last clicked, 1-based; 0 before any
  bool scroll_bar = true;                      // List: its scroll bar is shown
  int32_t page_rows = 0;                       // List: whole rows it shows at its font, as the
                                               // backend lays it out; 0: the definition's rows
};

class Window {
 public:
  explicit Window(WindowDef definition);
  ~Window();  // closes the window if it is still open
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Shows the window; the first accept() then returns OpenWindow.
  void open();
  // Closes the window; the next accept() returns nothing.
  void close();
  bool is_open() const { return open_; }

  // Waits for and returns the next event; nothing once the window is closed.
  std::optional<Event> accept();
  // Queues an event for this window.
  void post(Event event);

  const WindowDef& definition() const { return def_; }
  int control_count() const { return static_cast<int>(def_.controls.size()); }
  const ControlDef& control_def(int control) const;
  ControlState& control(int control);
  const ControlState& control(int control) const;

  // The control number of the first control of `kind` whose text is `text`
  // (for prompts, buttons, radios) or whose preceding prompt reads `text`
  // (for entries and lists), with "&" ignored; 0 if none.
  int find(std::string_view text) const;

  const std::string& caption() const { return caption_; }
  void set_caption(std::string caption) { caption_ = std::move(caption); }
  const std::optional<Font>& font() const { return font_; }
  void set_font(const Font& font) { font_ = font; }

  void set_text(int control, std::string text);
  const std::string& text(int control) const;
  void set_value(int control, int32_t value);
  int32_t value(int control) const;
  // Enables, disables, hides or shows controls first..last (last 0: first only).
  void enable(int first, int last = 0);
  void disable(int first, int last = 0);
  void hide(int first, int last = 0);
  void show(int first, int last = 0);
  void set_control_font(int control, const Font& font);

  void focus(int control) { focus_ = control; }
  int focused() const { return focus_; }

  // The keyboard's rules, which every backend follows.
  // The button Enter presses: the focused button where a button has the
  // focus, else the first shown default button of the definition; 0 when
  // that one is disabled (Enter then presses nothing).
  int enter_button() const;
  // The control Tab (or Shift+Tab, !forward) moves the focus to from the
  // focused one: the next in control order that takes the focus (an
  // entry, button, drop list, list or radio, enabled and shown), where a
  // box's radios are reached at the chosen one only (the first while none
  // is); 0 when no control takes it.
  int tab_stop(bool forward = true) const;

  // Window position in dialog units; unset = default placement.
  void set_position(int x, int y) { position_ = {x, y}; }
  const std::optional<std::pair<int, int>>& position() const { return position_; }

  // Keys the window wants reported as AlertKey events.
  void register_key(Key key) { keys_.push_back(key); }
  bool wants_key(Key key) const;

  // Timer period in hundredths of a second; 0 stops it.
  void set_timer(int hundredths) { timer_ = hundredths; }
  int timer() const { return timer_; }

  // Asks the backend to show every control from its state again.
  void display() { ++generation_; }
  uint64_t generation() const { return generation_; }

  // The backend's peer object (widgets) for this window.
  void* peer = nullptr;

 private:
  WindowDef def_;
  std::vector<ControlState> controls_;
  std::deque<Event> queue_;
  std::string caption_;
  std::optional<Font> font_;
  std::optional<std::pair<int, int>> position_;
  std::vector<Key> keys_;
  int focus_ = 0;
  int timer_ = 0;
  uint64_t generation_ = 0;
  bool open_ = false;
  bool opened_event_sent_ = false;
  friend class Backend;
  friend std::optional<Event> take_event(Window& window);
};

// Takes the next queued event of a window, if any (for backends).
std::optional<Event> take_event(Window& window);

enum class Icon : uint8_t { None, Exclamation, Question };

// Button values, as the system hands them back.
enum : int32_t { kButtonOk = 1, kButtonYes = 2, kButtonNo = 4, kButtonRetry = 16, kButtonCancel = 64 };

struct MessageBox {
  std::string caption;
  std::string text;  // "|" starts a new line
  Icon icon = Icon::None;
  int32_t buttons = kButtonOk;  // sum of button values
  int32_t default_button = kButtonOk;  // 0: none
};

// What a backend's halt throws where the program must not end (the headless
// backend): the program would end here with status 1 after `exit_text`.
struct Halted {
  std::string exit_text;
};

// The toolkit's two implementations derive from this; nothing else does.
class Backend {
 public:
  virtual ~Backend() = default;

  // A window was opened or closed (create or destroy its peer).
  virtual void window_opened(Window& window) = 0;
  virtual void window_closed(Window& window) = 0;
  // Shows the window's current state and waits until the person produces an
  // event for it; returns that event.
  virtual Event wait(Window& window) = 0;

  // Returns the value of the button pressed.
  virtual int32_t message_box(const MessageBox& box) = 0;
  // Returns the font chosen, or nothing when the person cancelled.
  virtual std::optional<Font> font_dialog(const std::string& title, const Font& preset) = 0;
  // `items`: "|" separates items, "-" is a separator, "~" starts a disabled
  // item. Returns the 1-based number of the chosen item (separators are not
  // counted), or 0 when nothing was chosen.
  virtual int32_t context_menu(Window& window, const std::string& items) = 0;

  // True when windows and boxes can be shown on the calling thread; else
  // false with the reason in `why`. Where they cannot, windows that open are
  // closed down at once and boxes are answered as cancelled, with their text
  // on standard error.
  virtual bool can_show_windows(std::string& why) = 0;

  // Ends the program with status 1 after showing `exit_text` (if not empty).
  [[noreturn]] virtual void halt(const std::string& exit_text) = 0;
};

// The backend in use. Until one is installed it is the Qt backend, which
// makes no QApplication until a window or box is shown. The caller keeps
// ownership of an installed backend. Backends serve one thread at a time.
Backend& backend();
void install_backend(Backend* backend);

// Convenience wrappers over backend().
int32_t message_box(const MessageBox& box);
[[noreturn]] void halt(const std::string& exit_text = {});

// The lines of a message text ("|" separates them).
std::vector<std::string> message_lines(std::string_view text);

}  // namespace warden::ui
