// The toolkit's services that both backends share: the backend in use and
// message text lines.
#include <atomic>
#include <cstdlib>

#include "ui/qt/qt_backend.h"
#include "ui/toolkit.h"

namespace warden::ui {
namespace {
// Atomic rather than under the library lock: WdInit and the tests install
// one holding no lock, and the library asks for it on any thread.
std::atomic<Backend*> installed{nullptr};
}  // namespace

Backend& backend() {
  Backend* in_use = installed.load();
  if (in_use) return *in_use;
  installed.compare_exchange_strong(in_use, &qt::backend());  // one installed meanwhile stays
  return *installed.load();
}

void install_backend(Backend* b) { installed.store(b); }

int32_t message_box(const MessageBox& box) { return backend().message_box(box); }

void halt(const std::string& exit_text) {
  backend().halt(exit_text);
  std::abort();  // a backend's halt never returns
}

std::vector<std::string> message_lines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '|')
      lines.emplace_back();
    else
      lines.back() += c;
  }
  return lines;
}

}  // namespace warden::ui
