// The Qt backend itself: the QApplication, the wait loop, and the glue from
// the Backend interface to the window peers and the standard dialogs.
//
// wait() runs a nested QEventLoop until the window has an event. A peer wakes
// the loop when it posts; events posted by anyone else are noticed when the
// event dispatcher is about to block, so nothing is ever polled.
#include "ui/qt/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_widget_lookup.h"
#include "ui/qt/qt_window.h"

namespace warden::ui::qt {
namespace {

bool set(const char* name) {
  const char* value = std::getenv(name);
  return value && *value;
}

// The host's QApplication, or ours, made on first use and kept to the end.
void ensure_application() {
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) return;
  if (QCoreApplication::instance()) {
    std::fputs("Warden: windows need a QApplication, the host runs a non-GUI one\n", stderr);
    std::exit(1);
  }
  if (!display_available()) {
    std::fputs("Warden: no display to show windows on\n", stderr);
    std::exit(1);
  }
  // QApplication keeps references to these for its whole life.
  static int argc = 1;
  static char name[] = "warden";
  static char* argv[] = {name, nullptr};
  new QApplication(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Warden"));
  // Our windows come and go inside the host's flow; the last one closing
  // must not end the program.
  QApplication::setQuitOnLastWindowClosed(false);
}

WindowPeer* peer_of(Window& window) { return static_cast<WindowPeer*>(window.peer); }

class QtBackend final : public Backend {
 public:
  QtBackend() { ready(); }

  void window_opened(Window& window) override {
    ready();
    auto* peer = new WindowPeer(window, [this, &window] { wake(window); });
    window.peer = peer;
    peer->sync(true);
    peer->present();
  }

  void window_closed(Window& window) override {
    WindowPeer* peer = peer_of(window);
    window.peer = nullptr;
    if (!peer) return;
    peer->shut_down();
    peer->hide();
    delete peer;
    wake(window);  // a wait on it returns
  }

  Event wait(Window& window) override {
    ready();
    if (auto queued = take_event(window)) return *queued;
    WindowPeer* peer = peer_of(window);
    if (!peer) return Event{EventKind::CloseDown};
    peer->sync(window.generation() != peer->synced_generation());
    peer->present();

    QEventLoop loop;
    waits_.push_back(Wait{&window, &loop, false, std::nullopt});
    // The entry is found by position: nested waits push and pop above it.
    const size_t mine = waits_.size() - 1;
    Event result{EventKind::CloseDown};
    for (;;) {
      Wait& w = waits_[mine];
      if (!w.taken) w.taken = take_event(window);
      if (w.taken) {
        result = *w.taken;
        break;
      }
      if (!window.is_open() || !window.peer) break;
      if (quitting_) {
        // The application was told to quit and loops return at once: wait
        // for events directly instead.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        continue;
      }
      w.woken = false;
      loop.exec();
      if (!waits_[mine].woken && !waits_[mine].taken) {
        quitting_ = true;  // the loop was ended from outside: the program ends
        break;
      }
    }
    waits_.pop_back();
    return result;
  }

  int32_t message_box(const MessageBox& box) override {
    ready();
    return show_message_box(box);
  }

  std::optional<Font> font_dialog(const std::string& title, const Font& preset) override {
    ready();
    return show_font_dialog(title, preset);
  }

  int32_t context_menu(Window& window, const std::string& items) override {
    ready();
    return show_context_menu(peer_of(window), items);
  }

  [[noreturn]] void halt(const std::string& exit_text) override {
    if (!exit_text.empty()) {
      ready();
      show_halt_text(exit_text);
    }
    std::exit(1);
  }

 private:
  struct Wait {
    Window* window;
    QEventLoop* loop;
    bool woken = false;
    std::optional<Event> taken;
  };

  // Makes sure there is an application, and that this backend hears its
  // dispatcher, also after a host replaced its application.
  void ready() {
    if (app_ && app_ == QCoreApplication::instance()) return;
    ensure_application();
    app_ = QCoreApplication::instance();
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                     app_, [this] { check_innermost(); });
  }

  void wake(Window& window) {
    if (waits_.empty() || waits_.back().window != &window) return;
    waits_.back().woken = true;
    waits_.back().loop->quit();
  }

  // Catches events posted to the waiting window from outside the peer.
  void check_innermost() {
    if (waits_.empty()) return;
    Wait& w = waits_.back();
    if (!w.taken) w.taken = take_event(*w.window);
    if (w.taken || !w.window->is_open()) {
      w.woken = true;
      w.loop->quit();
    }
  }

  QPointer<QCoreApplication> app_;
  std::vector<Wait> waits_;
  bool quitting_ = false;
};

}  // namespace

Backend& backend() {
  static QtBackend instance;
  return instance;
}

bool display_available() {
  return set("QT_QPA_PLATFORM") || set("DISPLAY") || set("WAYLAND_DISPLAY");
}

QDialog* dialog_for(Window& window) { return peer_of(window); }

QWidget* widget_for(Window& window, int control) {
  WindowPeer* peer = peer_of(window);
  return peer ? peer->widget(control) : nullptr;
}

}  // namespace warden::ui::qt
