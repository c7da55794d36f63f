// Test and debugging access to the widgets of the Qt backend. Offscreen tests
// use it to drive the real widgets the way a person would; nothing in the
// library itself calls it.
#pragma once

#include <QDialog>
#include <QWidget>

#include "ui/toolkit.h"

namespace warden::ui::qt {

// The dialog showing an open window; null when the window is not open on the
// Qt backend.
QDialog* dialog_for(Window& window);

// The widget of a control: QLabel (prompt, image), QLineEdit, QPushButton,
// QGroupBox, QRadioButton, QComboBox, ListControl (qt_list.h), ClickRegion
// or FilledBox (qt_controls.h); null if there is none.
QWidget* widget_for(Window& window, int control);

}  // namespace warden::ui::qt
