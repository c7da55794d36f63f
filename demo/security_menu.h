// The Security menu: the library's windows a host offers its users. Each
// entry is one line in security_menu.cpp.
#pragma once

#include <QMenu>

namespace demo {

class DemoSession;
class DemoWindow;

void fill_security_menu(QMenu& menu, DemoSession& session, DemoWindow& window);

}  // namespace demo
