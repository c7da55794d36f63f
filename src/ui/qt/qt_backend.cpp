// The Qt backend itself: the QApplication, the wait loop, and the glue from
// the Backend interface to the window peers and the standard dialogs.
//
// wait() runs a nested QEventLoop until the window has an event. A peer wakes
// the loop when it posts; events posted by anyone else are noticed when the
// event dispatcher is about to block, so nothing is ever polled. While a loop
// runs, the library lock is given up, so other threads' calls are served.
//
// Widgets live on the thread of the QApplication. Where none can be shown
// (no display, a non-GUI host application, another thread) a window opens
// without a peer and is closed down at its first wait, and a box is written
// to standard error and answered as cancelled: never an abort or a hang.
#include "ui/qt/qt_backend.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QEventLoop>
#include <QPointer>
#include <QThread>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "common/library_lock.h"
#include "platform/platform.h"
#include "ui/qt/qt_dialogs.h"
#include "ui/qt/qt_display.h"
#include "ui/qt/qt_widget_lookup.h"
#include "ui/qt/qt_window.h"

namespace warden::ui::qt {
namespace {

WindowPeer* peer_of(Window& window) { return static_cast<WindowPeer*>(window.peer); }

// What a box that cannot be shown answers: what Esc would.
int32_t cancelled_answer(const MessageBox& box) {
  if (box.buttons & kButtonCancel) return kButtonCancel;
  if (box.buttons & kButtonNo) return kButtonNo;
  return box.default_button ? box.default_button : kButtonOk;
}

void write_to_terminal(const std::string& caption, std::string_view text) {
  std::string lines;
  for (const std::string& line : message_lines(text)) lines += "\n  " + line;
  std::fprintf(stderr, "Warden: %s:%s\n", caption.c_str(), lines.c_str());
}

class QtBackend final : public Backend {
 public:
  bool can_show_windows(std::string& why) override {
    QCoreApplication* app = QCoreApplication::instance();
    if (app) {
      if (!qobject_cast<QApplication*>(app)) {
        why = "the host application runs without widgets (a QCoreApplication or QGuiApplication)";
        return false;
      }
      if (QThread::currentThread() != app->thread()) {
        why = "windows are shown only on the thread that runs the host's QApplication";
        return false;
      }
      return true;
    }
    if (!platform::is_main_thread()) {
      why = "the host has no QApplication, and windows are shown only on the process's main thread";
      return false;
    }
    const DisplayProbe probe = probe_display();
    if (!probe.reachable) {
      why = probe.why;
      return false;
    }
    platform_ = probe.platform;
    return true;
  }

  void window_opened(Window& window) override {
    window.peer = nullptr;
    if (!usable("the window \"" + window.caption() + "\"")) return;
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
    if (auto queued = take_event(window)) return *queued;
    WindowPeer* peer = peer_of(window);
    if (!peer) return Event{EventKind::CloseDown};
    ready();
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
      {
        LockSuspension others_may_call;
        loop.exec();
      }
      if (!waits_[mine].woken && !waits_[mine].taken) {
        quitting_ = true;  // the loop was ended from outside: the program ends
        break;
      }
    }
    waits_.pop_back();
    return result;
  }

  int32_t message_box(const MessageBox& box) override {
    if (!usable("the message \"" + box.caption + "\"")) {
      write_to_terminal(box.caption, box.text);
      return cancelled_answer(box);
    }
    LockSuspension others_may_call;
    return show_message_box(box);
  }

  std::optional<Font> font_dialog(const std::string& title, const Font& preset) override {
    if (!usable("the font dialog")) return std::nullopt;
    LockSuspension others_may_call;
    return show_font_dialog(title, preset);
  }

  int32_t context_menu(Window& window, const std::string& items) override {
    if (!peer_of(window) || !usable("the context menu")) return 0;
    LockSuspension others_may_call;
    return show_context_menu(peer_of(window), items);
  }

  [[noreturn]] void halt(const std::string& exit_text) override {
    if (!exit_text.empty()) {
      if (usable("the program's last message"))
        show_halt_text(exit_text);
      else
        write_to_terminal("Security", exit_text);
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

  // True when Qt can show `what` here, making the QApplication when the
  // host has none; else says why on standard error.
  bool usable(const std::string& what) {
    std::string why;
    if (!can_show_windows(why)) {
      std::fprintf(stderr, "Warden: %s cannot be shown: %s.\n", what.c_str(), why.c_str());
      return false;
    }
    ready();
    return true;
  }

  // Makes sure there is an application, and that this backend hears its
  // dispatcher, also after a host replaced its application. Called only
  // where can_show_windows() said yes.
  void ready() {
    if (app_ && app_ == QCoreApplication::instance()) return;
    if (!QCoreApplication::instance()) make_application();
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

  // Ours, for a host that has none; on the main thread, kept to the end.
  void make_application() {
    // QApplication keeps references to these for its whole life.
    static int argc = 1;
    static char name[] = "warden";
    static char option[] = "-platform";
    static std::string platform;
    static char* argv[] = {name, nullptr, nullptr, nullptr};
    platform = platform_;
    if (!platform.empty()) {
      argv[1] = option;
      argv[2] = platform.data();
      argc = 3;
    }
    new QApplication(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Warden"));
    // Our windows come and go inside the host's flow; the last one closing
    // must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
  }

  QPointer<QCoreApplication> app_;
  std::string platform_;  // what the last probe found for our QApplication
  std::vector<Wait> waits_;
  bool quitting_ = false;
};

}  // namespace

Backend& backend() {
  // Not GUARDED_BY: what it holds is used under the library lock, or on the
  // main thread by the window waiting there with the lock given up (window
  // calls from other threads are refused), which the analysis cannot follow.
  static QtBackend instance;
  return instance;
}

QDialog* dialog_for(Window& window) { return peer_of(window); }

QWidget* widget_for(Window& window, int control) {
  WindowPeer* peer = peer_of(window);
  return peer ? peer->widget(control) : nullptr;
}

}  // namespace warden::ui::qt
