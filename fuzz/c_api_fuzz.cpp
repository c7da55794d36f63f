// The libFuzzer target of the C interface's text arguments: each input is
// a short script of exported calls (WD_LOGINOPT, WD_APPLICATIONNUMBER,
// WD_ALLOWED, WD_SETACCESS, WD_SETDEFAULTFONT, WD_CRYPT and the calls that
// answer for a session) whose texts, lengths, options and buffer sizes come
// from the input, with the login and password typed into the User Login
// window from it too.
//
// They run on a real data file in a temporary folder made once per
// process, holding one Supervisor ("sue", password "sue") of PAYROLL. The
// headless toolkit plays a person who closes every window, declines the
// first-user questions and takes every other box's default, so no window
// is shown; Qt is told offscreen all the same. After each input the
// library's state goes back to what a fresh load has, the file keeps what
// the calls wrote.
//
// Besides not crashing, the calls must keep what warden.h promises of a
// text result: the length answered, at most capacity-1 bytes written and a
// NUL after them; and every window must close when asked. A broken promise
// aborts, so libFuzzer keeps the input.
#include <fuzzer/FuzzedDataProvider.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "access/access.h"
#include "access/audit.h"
#include "platform/platform.h"
#include "session/sessions.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "store/tables.h"
#include "ui/default_font.h"
#include "ui/headless/headless_backend.h"
#include "warden/warden.h"

namespace {

using namespace warden;

constexpr int kMostWaits = 40;      // waits of windows in one input
constexpr int kMostCalls = 12;      // calls in one input
constexpr size_t kMostText = 300;   // bytes of one text argument


// Text as a person can type it into an entry: valid UTF-8, at most the
// entry's characters and its field's bytes.
std::string typed(const std::string& raw, const ui::ControlDef& entry) {
  std::string text;
  int characters = 0;
  for (size_t i = 0; i < raw.size();) {
    const auto lead = static_cast<unsigned char>(raw[i]);
    const size_t n = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2 : (lead >> 4) == 0xE ? 3 : (lead >> 3) == 0x1E ? 4 : 0;
    bool whole = n > 0 && i + n <= raw.size() && !(n == 2 && lead < 0xC2);
    for (size_t k = 1; whole && k < n; ++k) whole = (static_cast<unsigned char>(raw[i + k]) & 0xC0) == 0x80;
    if (!whole) {
      ++i;
      continue;
    }
    if (entry.length > 0 && characters == entry.length) break;
    if (entry.bytes > 0 && text.size() + n > static_cast<size_t>(entry.bytes)) break;
    text.append(raw, i, n);
    ++characters;
    i += n;
  }
  return text;
}

// The person at the headless windows.
class Person final : public ui::headless::Driver {
 public:
  // What the next User Login window gets typed into it, once.
  struct Typing {
    std::string login, password;
  };
  std::optional<Typing> login_typing;
  // Setting up the file: yes to adding a first user, and his form filled in.
  bool adds_first_user = false;

  void start_input() { waits_ = 0; }

  ui::Event next(ui::Window& window) override {
    // A window that keeps waiting after every close would never let its
    // person go.
    if (++waits_ > kMostWaits) {
      std::fprintf(stderr, "c_api fuzz: window \"%s\" is still waiting after %d closes\n", window.caption().c_str(),
                   kMostWaits);
      std::abort();
    }
    if (window.caption() == "User Login" && login_typing) {
      type(window, "Login", login_typing->login);
      type(window, "Password", login_typing->password);
      login_typing.reset();
      return press(window, "OK");
    }
    if (adds_first_user && window.caption().rfind("Update Users", 0) == 0) {
      type(window, "First Name", "Sue");
      type(window, "Surname", "Supervisor");
      type(window, "Login ", "sue");
      adds_first_user = false;
      return press(window, "OK");
    }
    return ui::Event{ui::EventKind::CloseRequest};
  }

  int32_t answer(const ui::MessageBox& box) override {
    // A Yes to the first-user questions asks again after every closed form.
    if (box.caption == "Security" && (box.buttons & ui::kButtonNo))
      return adds_first_user ? ui::kButtonYes : ui::kButtonNo;
    return box.default_button ? box.default_button : ui::kButtonOk;
  }

 private:
  static void type(ui::Window& window, const char* field, const std::string& text) {
    const int control = window.find(field);
    if (!control) return;
    window.set_text(control, typed(text, window.control_def(control)));
    window.post({ui::EventKind::Accepted, control});
  }
  static ui::Event press(ui::Window& window, const char* button) {
    if (const int control = window.find(button)) window.post({ui::EventKind::Accepted, control});
    if (auto event = ui::take_event(window)) return *event;
    return ui::Event{ui::EventKind::GainFocus};
  }

  int waits_ = 0;
};

// The library's state as a fresh load has it; the file stays.
void reset_library_state() {
  reset_security_tables();
  reset_sessions();
  forget_area_numbers();
  audit = AuditSwitches{};
  ui::reset_default_font();
}

struct World {
  std::string folder;
  ui::headless::HeadlessBackend backend;
  Person person;

  World() {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-fuzz-api-XXXXXX").string();
    if (!mkdtemp(pattern.data())) fatal("cannot make a temporary folder");
    folder = pattern;
    const std::string work = folder + "/work", data = folder + "/data";
    std::filesystem::create_directories(work);
    std::filesystem::create_directories(data);
    platform::overrides().current_folder = work;
    platform::overrides().system_config_folder = folder + "/etc";
    platform::overrides().system_data_folder = folder + "/sysdata";
    std::ofstream(work + "/Warden.Ini") << "[Warden]\npath=" << data << "\n";
    backend.set_driver(&person);
    ui::install_backend(&backend);
    reload_settings();
    for (const store::TableDef* def : {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable})
      if (store::create(*def, data + "/Ward\\!" + def->name) != 0) fatal(store::error_text().c_str());
    // The first login of PAYROLL sets up its Supervisor, as at a new site.
    person.adds_first_user = true;
    person.login_typing = Person::Typing{"sue", "sue"};
    const int32_t payroll = WD_LOGINOPT("PAYROLL", -1, 0);
    if (payroll != 1 || WD_CURRENTLEVEL(payroll) != 3) fatal("the first Supervisor was not set up");
    WD_LOGOUT(payroll);
    person.adds_first_user = false;
    reset_library_state();
  }
  ~World() {
    reset_library_state();
    ui::install_backend(nullptr);
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
  [[noreturn]] static void fatal(const char* why) {
    std::fprintf(stderr, "c_api fuzz: %s\n", why);
    std::abort();
  }
};

World& world() {
  static World one;
  return one;
}

// A text argument: the bytes, and the length passed with them; a negative
// length passes the text NUL-terminated (cut at its first NUL).
struct TextArgument {
  std::string bytes;
  int32_t length;
};

TextArgument text_argument(FuzzedDataProvider& in) {
  TextArgument text{in.ConsumeRandomLengthString(kMostText), 0};
  const uint8_t how = in.ConsumeIntegral<uint8_t>();
  if (how % 4 == 0)
    text.length = -1;
  else if (how % 4 == 1)
    text.length = static_cast<int32_t>(how / 4 % (text.bytes.size() + 1));  // a prefix
  else
    text.length = static_cast<int32_t>(text.bytes.size());
  return text;
}

// Calls a text-result function with a buffer of a size from the input and
// checks the snprintf-like promise: a NUL after what fits, and the guard
// bytes after the buffer untouched. (The bytes are the system's result, a
// scrambled one may hold a NUL of its own.)
template <typename Call>
void text_result(FuzzedDataProvider& in, const char* function, Call call) {
  const int32_t capacity = in.ConsumeIntegralInRange<int32_t>(-1, 300);
  constexpr char kGuard = '\x5a';
  std::vector<char> buffer(static_cast<size_t>(std::max(capacity, 0)) + 8, kGuard);
  const int32_t length = call(capacity < 0 ? nullptr : buffer.data(), capacity);
  bool kept = length >= 0;
  if (kept && capacity > 0) {
    const size_t written = static_cast<size_t>(std::min(length, capacity - 1));
    kept = buffer[written] == '\0';
  }
  for (size_t i = static_cast<size_t>(std::max(capacity, 0)); kept && i < buffer.size(); ++i)
    kept = buffer[i] == kGuard;
  if (!kept) {
    std::fprintf(stderr, "%s: the text result broke its promise (capacity %d, length %d)\n", function, capacity,
                 length);
    std::abort();
  }
}

enum Step : uint8_t { LoginOpt, Login, ApplicationNumber, Allowed, SetAccess, SetFont, Crypt, Ask, Security,
                      CopyAccess, Logout, kSteps };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& here = world();
  FuzzedDataProvider in(data, size);
  here.person.start_input();
  int32_t app = 1;  // the application the calls name: PAYROLL's, or what a login answered
  for (int calls = 0; calls < kMostCalls && in.remaining_bytes() > 0; ++calls) {
    try {
      switch (static_cast<Step>(in.ConsumeIntegralInRange<int>(0, kSteps - 1))) {
        case LoginOpt: {
          const TextArgument name = text_argument(in);
          const int32_t options = in.ConsumeIntegral<int32_t>();
          if (in.ConsumeBool())
            here.person.login_typing = Person::Typing{in.ConsumeRandomLengthString(40), in.ConsumeRandomLengthString(40)};
          const int32_t answer = WD_LOGINOPT(name.bytes.c_str(), name.length, options);
          here.person.login_typing.reset();
          if (answer > 0) app = answer;
          break;
        }
        case Login: {
          const TextArgument text = text_argument(in);
          WD_LOGIN(text.bytes.c_str(), text.length);
          break;
        }
        case ApplicationNumber: {
          const TextArgument name = text_argument(in);
          WD_APPLICATIONNUMBER(name.bytes.c_str(), name.length);
          break;
        }
        case Allowed: {
          const TextArgument area = text_argument(in);
          WD_ALLOWED(app, area.bytes.c_str(), area.length, in.ConsumeIntegral<int32_t>());
          break;
        }
        case SetAccess: {
          const TextArgument area = text_argument(in), titles = text_argument(in);
          WD_SETACCESS(app, area.bytes.c_str(), area.length, titles.bytes.c_str(), titles.length);
          break;
        }
        case SetFont: {
          const TextArgument face = text_argument(in);
          const int32_t font_size = in.ConsumeIntegral<int32_t>(), colour = in.ConsumeIntegral<int32_t>(),
                        style = in.ConsumeIntegral<int32_t>(), given = in.ConsumeIntegral<int32_t>();
          WD_SETDEFAULTFONT(face.bytes.c_str(), face.length, font_size, colour, style, given);
          break;
        }
        case Crypt: {
          const TextArgument text = text_argument(in);
          text_result(in, "WD_CRYPT",
                      [&](char* out, int32_t capacity) { return WD_CRYPT(text.bytes.c_str(), text.length, out, capacity); });
          break;
        }
        case Ask:
          WD_CURRENTLEVEL(app);
          WD_CURRENTWORKGROUP(app);
          text_result(in, "WD_CURRENTLOGIN", [&](char* out, int32_t capacity) { return WD_CURRENTLOGIN(app, out, capacity); });
          text_result(in, "WD_CURRENTNAME", [&](char* out, int32_t capacity) { return WD_CURRENTNAME(app, out, capacity); });
          break;
        case Security:
          WD_SECURITY(app, in.ConsumeIntegralInRange<int32_t>(0, 9));
          break;
        case CopyAccess: {
          const int32_t target = in.ConsumeIntegralInRange<int32_t>(-1, 3);
          WD_COPYACCESS(app, target, in.ConsumeIntegralInRange<int32_t>(-1, 3));
          break;
        }
        case Logout:
          WD_LOGOUT(app);
          break;
        case kSteps:
          break;
      }
    } catch (const ui::Halted&) {
      break;  // the program would end here; the next input is a new load
    }
  }
  here.person.login_typing.reset();
  reset_library_state();
  return 0;
}
