// The list's right-button menu: its text follows the page (what can be
// done with no rows, whether Select applies) and a chosen item presses the
// button it names. Separate because only the user browse shows items; the
// pick list shows an empty menu and the set-access window none.
#include "ui/browse_engine.h"
#include "ui/window_request.h"

namespace warden::ui::browse {
namespace {

// The items of a menu text without its separators; "~" marks a disabled one.
std::vector<std::string> menu_items(const std::string& text) {
  std::vector<std::string> items;
  for (const std::string& item : message_lines(text))
    if (item != "-") items.push_back(item);
  return items;
}

}  // namespace

std::string menu_text(const Browse& b) {
  if (b.list->menu != MenuKind::Standard) return {};
  const bool rows = !b.page.empty();
  std::string text = rows ? "&Insert|&Change|&Delete|-|" : "&Insert|~&Change|~&Delete|-|";
  text += rows && b.request == kRequestSelect ? "&Select" : "~&Select";
  return text;
}

void context_menu(Browse& b) {
  if (b.list->menu == MenuKind::None) return;
  b.menu = menu_text(b);
  const int32_t item = backend().context_menu(*b.window, b.menu);
  if (b.list->menu != MenuKind::Standard) return;
  const std::vector<std::string> items = menu_items(b.menu);
  if (item < 1 || item > static_cast<int32_t>(items.size())) return;
  if (items[item - 1].starts_with("~")) return;
  const Buttons& buttons = b.list->buttons;
  const int pressed[] = {buttons.insert, buttons.change, buttons.erase, buttons.select};
  press(b, pressed[item - 1]);
}

}  // namespace warden::ui::browse
