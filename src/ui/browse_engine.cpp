// The browse list engine's life cycle and event dispatch: opening, the
// window refresh, following the highlight, scrolling, sync, the update
// call and closing. Filling the page from the table is in browse_fill.cpp,
// the typed-character locator in browse_locator.cpp and the context menu in
// browse_menu.cpp.
#include "ui/browse_engine.h"

#include <algorithm>

#include "ui/warnings.h"
#include "ui/window_request.h"

namespace warden::ui::browse {
namespace {

// Shares its name with the event dispatcher further down; the second argument tells the two apart.
store::Table* handle(const Browse& b) { return b.list->table->handle; }

ControlState& list_state(Browse& b) { return b.window->control(b.list->list); }

// The control's highlighted row, kept inside the page.
void take_highlight(Browse& b) {
  // An empty page is handled apart because std::clamp needs its low bound not above its high one.
  // With 5 rows a control value of 9 becomes 5 and 0 becomes 1.
  const int count = static_cast<int>(b.page.size());
  b.selected = count == 0 ? 0 : std::clamp(list_state(b).value, 1, count);
}

// Works from the values stored in the row and reads nothing from the table, unlike sync.
void restore_highlighted(Browse& b) {
  if (b.selected < 1 || b.selected > static_cast<int>(b.page.size())) return;
  if (b.list->restore_row) b.list->restore_row(b.page[b.selected - 1]);
}

// A thumb drag is not among these: thumb_drag turns it into ScrollTop or ScrollBottom first.
bool is_scroll(EventKind kind) {
  switch (kind) {
    case EventKind::ScrollUp:
    case EventKind::ScrollDown:
    case EventKind::PageUp:
    case EventKind::PageDown:
    case EventKind::ScrollTop:
    case EventKind::ScrollBottom:
      return true;
    default:
      return false;
  }
}

// The sync comes before the close so that the list's record buffer is read again from the
// highlighted row before the caller gets the response.
void close_with(Browse& b, int32_t response) {
  sync(b);
  b.response = response;
  b.window->close();
}

}  // namespace

// The result is at least 1 because page_full compares against it: with 0, an empty page would
// count as full.
int visible_rows(const Browse& b) {
  const int shown = b.window->control(b.list->list).page_rows;
  return std::max(1, shown > 0 ? shown : b.window->control_def(b.list->list).rows);
}

bool page_full(const Browse& b) { return static_cast<int>(b.page.size()) >= visible_rows(b); }

// Adds up capacities rather than lengths, since reserved memory is held too. Short texts kept
// inside the string object are counted twice, so the figure leans high.
std::size_t page_bytes(const Browse& b) {
  std::size_t bytes = b.page.capacity() * sizeof(PageRow);
  for (const PageRow& row : b.page) {
    bytes += row.columns.capacity() * sizeof(std::string) + row.kept.capacity() * sizeof(std::string);
    for (const std::string& text : row.columns) bytes += text.capacity();
    for (const std::string& text : row.kept) bytes += text.capacity();
    bytes += row.position.capacity();
  }
  return bytes + b.saved.capacity() + b.menu.capacity();
}

void show_page(Browse& b) {
  ControlState& state = list_state(b);
  state.rows.clear();
  for (const PageRow& row : b.page) state.rows.push_back(row.columns);
  state.value = b.selected;
}

// The click is posted, not carried out here, so it reaches handle in its turn and passes the same
// enabled and visible test as a real one.
void press(Browse& b, int button) {
  if (button) b.window->post(Event{EventKind::Accepted, button});
}

// The flag folds several requests into one event. new_selection clears it, and then reads the row
// from the control, not from the event's value.
void queue_selection(Browse& b) {
  if (b.selection_posted) return;
  b.selection_posted = true;
  b.window->post(Event{EventKind::NewSelection, b.list->list, b.selected});
}

void reset_read_ahead(Browse& b) {
  store::command(handle(b), "QUICKSCAN=on");
  store::command(handle(b), "QUICKSCAN=off");
}

// Only pointers to the list and window are kept, so both must outlive the Browse. They are set
// before visible_rows is called, which reads through them.
void begin(Browse& b, Window& window, const ListDef& list, int32_t request) {
  b = Browse{};
  b.list = &list;
  b.window = &window;
  b.page.reserve(static_cast<std::size_t>(visible_rows(b)));
  b.request = b.entry_request = request;
  b.response = kResponseCancelled;
}

void open_list(Browse& b) {
  if (!b.window->is_open()) b.window->open();
  b.trimming = true;
  if (const int select = b.list->buttons.select) {
    if (b.request == kRequestSelect) {
      b.window->show(select);
      b.window->enable(select);
    } else {
      b.window->hide(select);
      b.window->disable(select);
    }
  }
  for (const ListKey& key : b.list->keys) b.window->register_key(key.key);
}

// Clearing alone would keep the memory reserved; shrink_to_fit asks for it to be given back.
int32_t end(Browse& b) {
  if (b.window->is_open()) b.window->close();
  b.page.clear();
  b.page.shrink_to_fit();
  b.saved.clear();
  b.saved.shrink_to_fit();
  return b.response ? b.response : kResponseCancelled;
}

void window_refresh(Browse& b) {
  if (b.failed) return;
  if (!b.loaded || b.force_refresh) {
    const bool first = !b.loaded;
    // Puts the highlighted record in the buffer for locate to search by. On an empty page sync
    // leaves the buffer alone, which is how the caller's key values survive the first load in
    // select mode.
    sync(b);
    store::set_start(handle(b), b.list->key);
    // A first load for browsing ignores the record buffer: the page is emptied so that the rebuild
    // starts from the top of the key order.
    if (first && b.request != kRequestSelect) {
      b.page.clear();
      b.refresh = Refresh::AroundPage;
      rebuild(b);
      queue_selection(b);
    } else {
      // The record buffer holds the highlighted user (or the caller's key
      // values in select mode): the page is rebuilt starting there.
      locate(b);
    }
    // After a read error the window is already closed, so loaded stays as it was and nothing is
    // drawn.
    if (b.failed) return;
    b.loaded = true;
    restore_highlighted(b);
    reset_read_ahead(b);
  } else {
    restore_highlighted(b);
  }
  list_state(b).thumb = b.thumb;
  b.window->display();
  b.force_refresh = false;
}

// The flag is cleared first, so that a rebuild started from here can queue the next selection.
void new_selection(Browse& b) {
  b.selection_posted = false;
  // Written on an empty page too, so an empty list hides its bar.
  ControlState& state = list_state(b);
  if (state.scroll_bar != page_full(b)) state.scroll_bar = page_full(b);
  if (b.page.empty()) return;
  take_highlight(b);
  // Written back because the row may have been clamped to the page.
  state.value = b.selected;
  restore_highlighted(b);
  window_refresh(b);
}

void scroll(Browse& b, EventKind kind) {
  if (b.page.empty() || b.failed) return;
  take_highlight(b);
  const bool up = kind == EventKind::ScrollUp || kind == EventKind::PageUp || kind == EventKind::ScrollTop;
  const int count = static_cast<int>(b.page.size());
  bool short_fill = false;
  switch (kind) {
    case EventKind::ScrollUp:
    case EventKind::ScrollDown:
      // Inside the page only the highlight moves and nothing is read. At the edge one row is
      // fetched and the highlight keeps its row number; a remainder in to_fetch means the table
      // ended there.
      if (up && b.selected > 1) {
        --b.selected;
      } else if (!up && b.selected < count) {
        ++b.selected;
      } else {
        b.to_fetch = 1;
        b.direction = up ? Direction::Backward : Direction::Forward;
        fill(b);
        short_fill = b.to_fetch > 0;
      }
      break;
    case EventKind::PageUp:
    case EventKind::PageDown:
      b.to_fetch = visible_rows(b);
      b.direction = up ? Direction::Backward : Direction::Forward;
      fill(b);
      // When fewer rows than a page were left, the highlight moves by the shortfall. With 10 rows,
      // row 4 highlighted and 3 rows found below, to_fetch is 7 and the highlight goes to min(10,
      // 11), row 10. After a full page it keeps its row number.
      if (b.to_fetch > 0) {
        short_fill = true;
        const int rows = static_cast<int>(b.page.size());
        b.selected = up ? std::max(1, b.selected - b.to_fetch) : std::min(rows, b.selected + b.to_fetch);
      }
      break;
    case EventKind::ScrollTop:
    case EventKind::ScrollBottom:
      // With the page empty and the scan restarted, the fill begins at an end of the key order:
      // forward for the first page, backward for the last.
      b.page.clear();
      store::set_start(handle(b), b.list->key);
      b.to_fetch = visible_rows(b);
      b.direction = up ? Direction::Forward : Direction::Backward;
      fill(b);
      b.selected = up ? 1 : static_cast<int>(b.page.size());
      break;
    default:
      return;
  }
  if (b.failed) return;
  if (b.page.empty()) b.selected = 0;
  show_page(b);
  // The queued selection brings new_selection and window_refresh, which restore the row's values
  // and redraw.
  queue_selection(b);

  // The rows of the table are not counted, so the thumb knows three places: an end when it was
  // reached or everything fits, and 50 for anywhere else.
  if (!page_full(b))
    b.thumb = 0;
  else if (kind == EventKind::ScrollTop)
    b.thumb = 0;  // the first page is known to be at the top
  else if (kind == EventKind::ScrollBottom)
    b.thumb = 100;
  else if (short_fill)
    b.thumb = up ? 0 : 100;
  else
    b.thumb = 50;
  list_state(b).thumb = b.thumb;
}

void page_resized(Browse& b) {
  // Before the first page the fill takes the new count by itself.
  if (!b.loaded || b.failed || b.page.empty()) return;
  take_highlight(b);
  const int rows = visible_rows(b);
  // Rebuilt from the top of the page: the highlight must stay on it.
  if (b.selected > rows) {
    // Rows are dropped from the top until the highlighted one fits. With row 12 highlighted and
    // room for 10, two rows go and the same record becomes row 10.
    b.page.erase(b.page.begin(), b.page.begin() + (b.selected - rows));
    b.selected = rows;
  }
  b.refresh = Refresh::AroundPage;
  rebuild(b);
  if (b.failed) return;
  reset_read_ahead(b);
  queue_selection(b);
}

void thumb_drag(Browse& b, int32_t position) {
  if (position <= 1)
    b.window->post(Event{EventKind::ScrollTop, b.list->list});
  else if (position == 100)
    b.window->post(Event{EventKind::ScrollBottom, b.list->list});
}

// The control's row is taken first, so a highlight that moved counts even while its NewSelection
// is still queued.
int32_t sync(Browse& b) {
  if (b.page.empty()) return store::kRecordNotAvailable;
  take_highlight(b);
  return store::reget(handle(b), b.page[b.selected - 1].position, b.list->record);
}

// After the page was rebuilt: read-ahead restarted, the highlight reported
// and the focus on the list. False when the rebuild failed.
bool settle_after_rebuild(Browse& b) {
  if (b.failed) return false;
  reset_read_ahead(b);
  queue_selection(b);
  b.window->focus(b.list->list);
  return true;
}

// A row whose record could not be read again is never taken for another
// record: say so, show the page as it is now, change nothing.
void stale_row(Browse& b, int32_t code) {
  // A deleted record gets its own message. For other codes the standard warning is tried, and the
  // store's error text is shown when that answers false.
  if (code == store::kRecordNotFound)
    message_box({"Update Operation Error", "This record was deleted by another station.",
                 Icon::Exclamation, kButtonOk, kButtonOk});
  else if (!show_standard_warning(35, b.list->label))
    show_security_message(b.list->label + " : " + store_error_text());
  b.refresh = Refresh::AroundPage;
  rebuild(b);
  settle_after_rebuild(b);
}

// For change and delete the caller must have run sync first, since the form works on the record
// buffer; only an insert starts from a cleared one.
void update_call(Browse& b, int32_t request) {
  if (!b.list->update) return;
  if (request == kRequestInsert) store::clear(*b.list->table->def, b.list->record);
  b.request = request;
  b.response = b.list->update(request);
  // The form may have read the same table in another order, so the scan is put back on the list's
  // key before any rebuild.
  store::set_start(handle(b), b.list->key);

  const bool completed = b.response == kResponseCompleted;
  if (completed && (request == kRequestInsert || request == kRequestChange)) {
    locate(b);
  } else {
    // A deleted record cannot anchor a rebuild, so its row is taken out beforehand. Deleting row 3
    // of 5 leaves the former row 4 in its place. After a cancelled form the page goes in
    // unchanged.
    if (completed && request == kRequestDelete && b.selected >= 1 &&
        b.selected <= static_cast<int>(b.page.size()))
      b.page.erase(b.page.begin() + (b.selected - 1));
    b.refresh = Refresh::AroundPage;
    rebuild(b);
  }
  if (!settle_after_rebuild(b)) return;
  // The form's request number must not stay behind: window_refresh and the Select button's set-up
  // judge select mode by it.
  b.request = b.entry_request;
  window_refresh(b);
}

bool handle(Browse& b, const Event& event) {
  Window& window = *b.window;
  const Buttons& buttons = b.list->buttons;
  switch (event.kind) {
    case EventKind::OpenWindow:
      // Opening and gaining focus can both arrive at the start; whichever comes first builds the
      // page, and this flag keeps a later OpenWindow from doing it again.
      if (!b.initialised) {
        window_refresh(b);
        b.initialised = true;
      }
      // A read error during the refresh closes the window, so it is tested before the focus is
      // set.
      if (window.is_open()) window.focus(b.list->list);
      return true;
    case EventKind::GainFocus:
      // Forces a rebuild, so that changes made to the table while another window had the focus
      // show up.
      b.force_refresh = true;
      window_refresh(b);
      b.initialised = true;
      return true;
    case EventKind::CloseRequest:
    case EventKind::CloseDown:
      // The response is left as it stands: cancelled from begin, or what the last update call
      // returned.
      window.close();
      return true;
    default:
      break;
  }
  if (event.control == b.list->list && event.control != 0) {
    if (event.kind == EventKind::NewSelection) {
      new_selection(b);
    } else if (is_scroll(event.kind)) {
      scroll(b, event.kind);
    } else if (event.kind == EventKind::PageResized) {
      page_resized(b);
    } else if (event.kind == EventKind::ScrollDrag) {
      thumb_drag(b, event.value);
    } else if (event.kind == EventKind::AlertKey) {
      list_key(b, event.key, event.value);
    } else if (event.kind == EventKind::RightClick) {
      b.selection_posted = false;
      context_menu(b);
    } else {
      return false;
    }
    return true;
  }
  if (event.kind != EventKind::Accepted || event.control == 0) return false;
  const int n = event.control;
  // A button the window lacks has number 0, and control 0 was turned away above, so a missing
  // button cannot match.
  if (n != buttons.insert && n != buttons.change && n != buttons.erase && n != buttons.select &&
      n != buttons.close)
    return false;
  // What cannot be clicked now is not pressed by a key or the menu either.
  if (!window.control(n).enabled || !window.control(n).visible) return true;
  if (n == buttons.close) {
    close_with(b, kResponseCancelled);
  } else if (n == buttons.select) {
    close_with(b, kResponseCompleted);
  } else {
    const int32_t request = n == buttons.insert ? kRequestInsert
                            : n == buttons.change ? kRequestChange
                                                  : kRequestDelete;
    // Change and delete need a row to act on; insert also works on an empty list.
    if (request != kRequestInsert && b.page.empty()) return true;
    if (request != kRequestInsert) {
      // The record is read again just before the form runs, so the form starts from its present
      // contents. Any error code leads to stale_row and the form is not run.
      if (const int32_t code = sync(b); code != 0) {
        stale_row(b, code);
        return true;
      }
    }
    update_call(b, request);
  }
  return true;
}

}  // namespace warden::ui::browse
