// The browse list engine: one page of records of a table in key order,
// shown by a List control and moved through the table one line or one page
// at a time as the person scrolls, without ever loading the whole table.
//
// Every list window of the library (user browse, user pick list, set-access
// window) is one window procedure that owns a Browse and describes its list
// with a ListDef; the engine steps below run inside that procedure's event
// loop. The engine drives the list only through the Window state: the
// control's rows are the page, its value the highlighted row (1-based, 0 for
// none), its thumb 0, 50 or 100 and scroll_bar whether the bar is shown, so
// it behaves the same on every backend.
//
// A list window reads like this:
//
//     browse::Browse b;
//     browse::begin(b, window, list, request);  // 4 selects, else it browses
//     ui::TableUse operators(operators_table);
//     browse::open_list(b);                     // opens the window, Select set-up, keys
//     while (auto event = window.accept()) {
//       if (/* a particular of this window */) { ...; continue; }
//       browse::handle(b, *event);
//     }
//     return browse::end(b);                    // the response
//
// Memory is one page; each line of scrolling is one indexed step of the
// record store and each page one page of steps, whatever the table size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "store/record_store.h"
#include "store/security_tables.h"
#include "ui/toolkit.h"

namespace warden::ui::browse {

// One line of the page: its column texts as shown, values the row builder
// keeps for the row restore (not shown), and the record's position token.
// Two rows are the same record exactly when their positions are equal.
struct PageRow {
  std::vector<std::string> columns;
  std::vector<std::string> kept;
  store::Position position;
};

// What a list key does, when the page has rows. On an empty page only
// Insert is honoured.
enum class KeyAction : uint8_t {
  None,            // registered, nothing happens
  Insert,          // presses Insert
  Change,          // presses Change
  Delete,          // presses Delete
  SelectOrChange,  // presses Select in select mode, Change otherwise
};
struct ListKey {
  Key key;
  KeyAction action;
};

// What the right mouse button over the list shows.
enum class MenuKind : uint8_t {
  None,      // nothing
  Empty,     // a menu without items
  Standard,  // Insert, Change, Delete, a separator, Select
};

// The control numbers of the list window's buttons; 0 where it has none.
struct Buttons {
  int insert = 0, change = 0, erase = 0, select = 0, close = 0;
};

// Everything a list window fixes; the engine is the same for all.
struct ListDef {
  SecurityTable* table = nullptr;  // read through its handle, opened by the window
  int key = 0;                     // the key whose order the list follows
  void* record = nullptr;          // the window's own record that the list reads into
  std::string label;               // the table's name in messages, "wd_operators"
  int list = 0;                    // control number of the List control
  Buttons buttons;
  std::vector<ListKey> keys;       // registered with the window at open
  MenuKind menu = MenuKind::None;

  // The record just read (in `record`) as a page row; its position is set
  // by the engine.
  std::function<PageRow(const void* record)> build_row;
  // Copies a row's fields back into the record buffer and window variables.
  std::function<void(const PageRow& row)> restore_row;
  // Skips records during a fill when it answers false; empty: none skipped.
  std::function<bool(const void* record)> row_filter;
  // Puts a typed character into the record buffer's key fields; false when
  // the character locates nothing (a blank). Empty: typing does nothing.
  std::function<bool(char32_t typed, void* record)> locator;
  // The form run for insert (1), change (2) and delete (3) with that
  // request; returns its response. Empty: none.
  std::function<int32_t(int32_t request)> update;
  // The row builder or filter may add records (access records): each fill
  // then runs in one store::Batch, one commit per page.
  bool fill_writes = false;
};

enum class Direction : uint8_t { Backward = 1, Forward = 2 };

// How the next page rebuild anchors itself.
enum class Refresh : uint8_t {
  AroundPage = 0,  // around the current page (from the top when it is empty)
  AtLocated = 1,   // at the record just located
  AtBottom = 4,    // the last page of the key order
};

// The engine state of one open list window.
struct Browse {
  const ListDef* list = nullptr;
  Window* window = nullptr;
  std::vector<PageRow> page;      // row 1 is page[0]; never more than visible_rows()
  int32_t request = 0;            // the request handed in; 4 is select mode
  int32_t entry_request = 0;      // restored after every update call
  int32_t response = 2;           // handed back at close; 2 cancelled
  int32_t selected = 0;           // highlighted row, 1-based; 0 when the page is empty
  int32_t to_fetch = 0;           // after a fill: how many rows it could not fetch
  Direction direction = Direction::Forward;
  Refresh refresh = Refresh::AroundPage;
  bool locate_pending = false;
  bool loaded = false;            // the first page has been built
  bool force_refresh = false;     // the next window refresh rebuilds the page
  bool selection_posted = false;  // a NewSelection is queued for the list
  bool read_ahead = false;        // this fill switched QUICKSCAN on
  bool trimming = true;           // a fill into a full page drops the opposite end
  bool initialised = false;       // the first window refresh ran
  bool failed = false;            // a read error closed the window: no more fills
  uint8_t thumb = 0;              // 0, 50 or 100
  store::Position saved;          // the position a rebuild keeps highlighted
  std::string menu;               // the context menu text last built
};

// ---- opening and closing (browse_engine.cpp)

// First steps of a list window, right after its Window is made: the state
// cleared, `request` (4 select mode, anything else browsing) taken as
// request and entry request; response 2.
void begin(Browse& b, Window& window, const ListDef& list, int32_t request);
// Opens the window (when it is not yet open), sets trimming on, shows and
// enables the Select button in select mode (hides and disables it
// otherwise) and registers the list keys.
void open_list(Browse& b);
// Runs the engine's part of the event dispatch: window opened and focus
// regained, the list's events, the standard buttons and closing. Returns
// false for an event the engine does not handle.
bool handle(Browse& b, const Event& event);
// After the event loop: closes the window when it is still open, frees
// page and saved position and returns the window's response (2 when 0).
int32_t end(Browse& b);

// ---- the engine steps

// Re-synchronises page and window: builds the page when it was never
// loaded or a refresh is forced, else restores the highlighted row; puts
// the thumb and redraws.
void window_refresh(Browse& b);
// The highlight moved: takes the control's row as selected, restores it,
// shows the scroll bar exactly when the page is full, then window refresh.
void new_selection(Browse& b);
// Line, page and top/bottom moves (ScrollUp/Down, PageUp/Down,
// ScrollTop/Bottom); nothing on an empty page.
void scroll(Browse& b, EventKind kind);
// The list now shows another number of whole rows: the page is rebuilt to
// fill it, around the page and keeping the highlighted record.
void page_resized(Browse& b);
// A thumb let go at `position` (0..100): 1 or less jumps to the top, 100 to
// the bottom; anywhere else changes nothing.
void thumb_drag(Browse& b, int32_t position);
// A registered key or a character typed on the list (key None, `typed` its
// code), then queues a new selection.
void list_key(Browse& b, Key key, int32_t typed);
// Rebuilds the page at the first record whose key is not less than the key
// fields of the record buffer, or the last page when there is none.
void locate(Browse& b);
// Rebuilds the page anchored as `b.refresh` says, keeps the saved position
// highlighted (the last row when it is gone), enables or disables Change and
// Delete; refresh mode back to AroundPage.
void rebuild(Browse& b);
// Fetches up to `b.to_fetch` rows in `b.direction` next to the page (or from
// where the scan stands on an empty page). Afterwards `b.to_fetch` is how
// many it could not fetch. A read error other than 33 shows warning 35 with
// the table label and closes the window.
void fill(Browse& b);
// Re-reads the highlighted record into the record buffer with change
// detection armed (all fields). Returns the read's error code: 35 when
// another station deleted the record, 33 on an empty page.
int32_t sync(Browse& b);
// Runs the update procedure for request 1, 2 or 3 and rebuilds the page:
// at the written record after a completed insert or change, around the
// page otherwise.
void update_call(Browse& b, int32_t request);
// QUICKSCAN on then off: leaves the table in normal reading mode.
void reset_read_ahead(Browse& b);
// Posts one NewSelection for the list unless one is already queued.
void queue_selection(Browse& b);

// ---- context menu (browse_menu.cpp)

// The menu text for the current page: "&Insert|&Change|&Delete|-|&Select"
// with "~" before what cannot be chosen now; empty for MenuKind::Empty.
std::string menu_text(const Browse& b);
// Shows the menu (when the list has one) and presses the chosen item's
// button; a dismissed menu or a disabled item does nothing.
void context_menu(Browse& b);

// ---- locators (browse_locator.cpp)

// The Operators table's locator: the character alone into OPE:SURNAME,
// OPE:FIRSTNAME cleared; a blank locates nothing.
bool locate_by_surname(char32_t typed, void* record);

// ---- helpers

// Rows the list shows: what the backend reports it holds at its font, else
// the definition's (at least 1).
int visible_rows(const Browse& b);
bool page_full(const Browse& b);
// Bytes held by the page (rows, texts and tokens), for measurements.
std::size_t page_bytes(const Browse& b);
// Copies the page and the highlight into the list control's state.
void show_page(Browse& b);
// Raises the event a click on a button raises; nothing for control 0.
void press(Browse& b, int button);

}  // namespace warden::ui::browse
