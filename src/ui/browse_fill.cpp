// Filling and rebuilding the page: the only code that reads the table for
// the list. Kept apart because it is where the record store's scan
// semantics meet the page (boundary re-reads, trimming, read-ahead, the one
// transaction of a fill that writes, the retrieval error).
#include <optional>

#include "store/record_store.h"
#include "ui/browse_engine.h"
#include "ui/warnings.h"

namespace warden::ui::browse {
namespace {

store::Table* handle(const Browse& b) { return b.list->table->handle; }

int32_t read(const Browse& b, bool forward) {
  return forward ? store::next(handle(b), b.list->record) : store::previous(handle(b), b.list->record);
}

void enable_change_and_delete(Browse& b, bool on) {
  for (int button : {b.list->buttons.change, b.list->buttons.erase}) {
    if (!button) continue;
    if (on)
      b.window->enable(button);
    else
      b.window->disable(button);
  }
}

}  // namespace

void fill(Browse& b) {
  if (b.failed) return;
  store::Table* table = handle(b);
  const bool forward = b.direction == Direction::Forward;
  // Row builders that create access records write once per page, not once
  // per row; the batch also makes the reads of the page one transaction.
  std::optional<store::Batch> batch;
  if (b.list->fill_writes) batch.emplace(table);
  // Rows built outside their transaction could write what they then report.
  int32_t failure = batch && !batch->active() ? store::error_code() : 0;
  if (!failure && b.to_fetch > 1) {
    store::command(table, "QUICKSCAN=on");
    b.read_ahead = true;
  }

  // A record already read that belongs on the page: the neighbour found in
  // place of a boundary row another station deleted.
  bool held = false;
  if (!failure && !b.page.empty()) {
    const store::Position& edge = forward ? b.page.back().position : b.page.front().position;
    store::reset(table, edge);
    const int32_t code = read(b, forward);
    if (code == 0)
      held = store::position(table) != edge;
    else if (code != store::kRecordNotAvailable)
      failure = code;
  }
  while (!failure && b.to_fetch > 0) {
    const int32_t code = held ? 0 : read(b, forward);
    held = false;
    if (code == store::kRecordNotAvailable) break;
    if (code != 0) {
      failure = code;
      break;
    }
    store::Position position = store::position(table);
    if (b.list->row_filter && !b.list->row_filter(b.list->record)) continue;
    if (b.trimming && page_full(b)) {
      if (forward)
        b.page.erase(b.page.begin());
      else
        b.page.pop_back();
    }
    PageRow row = b.list->build_row(b.list->record);
    row.position = std::move(position);
    if (forward)
      b.page.push_back(std::move(row));
    else
      b.page.insert(b.page.begin(), std::move(row));
    --b.to_fetch;
  }

  // Commit before any box: no lock is held while it shows.
  const int32_t committed = batch ? batch->commit() : 0;
  batch.reset();
  if (!failure) failure = committed;
  if (failure) {
    show_standard_warning(35, b.list->label);
    b.failed = true;
  }
  if (b.read_ahead) {
    store::command(table, "QUICKSCAN=off");
    b.read_ahead = false;
  }
  b.trimming = true;
  if (failure) b.window->close();
}

void rebuild(Browse& b) {
  if (b.failed) return;
  store::Table* table = handle(b);
  const Refresh mode = b.refresh;
  if (mode == Refresh::AtLocated && !b.page.empty()) {
    b.saved = b.page.front().position;
    store::reset(table, b.saved);
  } else if (!b.page.empty()) {
    const int count = static_cast<int>(b.page.size());
    const int row = b.selected >= 1 && b.selected <= count ? b.selected : count;
    b.saved = b.page[row - 1].position;
    store::reset(table, b.page.front().position);
  } else {
    b.saved.clear();
    store::set_start(table, b.list->key);
  }

  b.page.clear();
  b.to_fetch = visible_rows(b);
  b.direction = mode == Refresh::AtBottom ? Direction::Backward : Direction::Forward;
  fill(b);
  // Near the end of the key order the page is completed with the records
  // before it.
  if (!b.failed && !b.saved.empty() && b.to_fetch > 0) {
    if (b.page.empty()) store::set_start(table, b.list->key);
    b.direction = b.direction == Direction::Forward ? Direction::Backward : Direction::Forward;
    fill(b);
  }
  b.refresh = Refresh::AroundPage;
  if (b.failed) return;

  const int count = static_cast<int>(b.page.size());
  if (count > 0) {
    int row = mode == Refresh::AtBottom ? count : 1;
    if (!b.saved.empty()) {
      row = count;
      for (int i = 0; i < count; ++i)
        if (b.page[i].position == b.saved) {
          row = i + 1;
          break;
        }
    }
    b.selected = row;
    show_page(b);
    if (b.list->restore_row) b.list->restore_row(b.page[row - 1]);
    enable_change_and_delete(b, true);
  } else {
    store::clear(*b.list->table->def, b.list->record);
    b.selected = 0;
    show_page(b);
    enable_change_and_delete(b, false);
  }
}

}  // namespace warden::ui::browse
