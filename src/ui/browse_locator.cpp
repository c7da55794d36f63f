// The list keys and locating by value: what a key or a typed character on
// the list does, and how the page is rebuilt at the first record not less
// than a key value. Separate from the scrolling because it is the one path
// that repositions the scan by key value instead of by position token.
#include <cstring>

#include "store/tables.h"
#include "ui/browse_engine.h"
#include "ui/window_request.h"

namespace warden::ui::browse {
namespace {

std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

}  // namespace

bool locate_by_surname(char32_t typed, void* record) {
  if (typed <= U' ' || typed == 0x7F) return false;
  auto& user = *static_cast<OperatorRecord*>(record);
  const std::string text = utf8(typed);
  std::memset(user.surname, ' ', sizeof user.surname);
  std::memcpy(user.surname, text.data(), std::min(text.size(), sizeof user.surname));
  std::memset(user.firstname, ' ', sizeof user.firstname);
  return true;
}

void locate(Browse& b) {
  if (b.failed) return;
  b.locate_pending = true;
  store::set(b.list->table->handle, b.list->key, b.list->record);
  // A one-row probe: is there a record at or after the value?
  b.page.clear();
  b.to_fetch = 1;
  b.direction = Direction::Forward;
  b.trimming = false;
  fill(b);
  b.trimming = true;
  if (!b.failed) {
    b.refresh = b.page.empty() ? Refresh::AtBottom : Refresh::AtLocated;
    rebuild(b);
    queue_selection(b);
  }
  b.locate_pending = false;
}

void list_key(Browse& b, Key key, int32_t typed) {
  const Buttons& buttons = b.list->buttons;
  KeyAction action = KeyAction::None;
  for (const ListKey& k : b.list->keys)
    if (k.key == key) action = k.action;

  if (b.page.empty()) {
    if (key != Key::None && action == KeyAction::Insert) press(b, buttons.insert);
  } else if (key == Key::None) {
    if (b.list->locator && typed > 0 && b.list->locator(static_cast<char32_t>(typed), b.list->record))
      locate(b);
  } else {
    switch (action) {
      case KeyAction::SelectOrChange:
        if (b.request == kRequestSelect) {
          press(b, buttons.select);
          return;
        }
        press(b, buttons.change);
        if (b.selected >= 1 && b.selected <= static_cast<int>(b.page.size()) && b.list->restore_row)
          b.list->restore_row(b.page[b.selected - 1]);
        break;
      case KeyAction::Insert: press(b, buttons.insert); break;
      case KeyAction::Change: press(b, buttons.change); break;
      case KeyAction::Delete: press(b, buttons.erase); break;
      case KeyAction::None: break;
    }
  }
  if (!b.failed) queue_selection(b);
}

}  // namespace warden::ui::browse
