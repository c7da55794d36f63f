// The standard dialogs of the Qt backend: message box, font dialog, context
// menu and the halt notice. They are modal Qt dialogs of their own, separate
// from the window peers, and need nothing but the toolkit's values.
#pragma once

#include <QWidget>
#include <optional>
#include <string>

#include "ui/toolkit.h"

namespace warden::ui::qt {

// Shows the box over the active window; returns the value of the button
// pressed. Esc or closing counts as Cancel if present, else No, else OK.
int32_t show_message_box(const MessageBox& box);

// The font chosen, or nothing when cancelled; the colour stays the preset's.
std::optional<Font> show_font_dialog(const std::string& title, const Font& preset);

// Pops up the menu at the pointer (or over `over` when the pointer is
// elsewhere); returns the 1-based item number, separators counted, or 0.
int32_t show_context_menu(QWidget* over, const std::string& items);

// Shows the text of a program halt, captioned with the application's name.
void show_halt_text(const std::string& exit_text);

}  // namespace warden::ui::qt
