// A console host of the shared library, the way a service or a batch job
// uses it: warden.h and Qt Core only, and no display that can be reached.
// Run as: console_host EXPECTED_VERSION plain|core WDINIT_PATH
//
// It makes its own data folder, creates the data file with the real WdInit
// (which inherits this process's display settings, so a stale DISPLAY
// reaches WdInit too), then checks that every function that shows no window
// answers as usual without making a QApplication, and that every window
// function says on standard error why it shows nothing and answers as a
// cancelled window does, without aborting or waiting. In `core` mode the
// host first makes a QCoreApplication, as a console host built on Qt does.
//
// One line per check; the last line is "console host: N passed, M failed".
// Exit status 0 when M is 0, 77 (skipped) when a display does answer where
// the test expects none, 2 on wrong arguments.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "warden/warden.h"

extern char** environ;

namespace {

int passed = 0;
int failed = 0;

void check(bool ok, const std::string& what) {
  std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
  std::fflush(stdout);
  (ok ? passed : failed)++;
}

std::string env(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Where this process's temporary files go; removed with everything in it.
class Folder {
 public:
  Folder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "warden-console-XXXXXX").string();
    if (mkdtemp(pattern.data())) path_ = pattern;
  }
  ~Folder() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  Folder(const Folder&) = delete;
  Folder& operator=(const Folder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

std::string capture_path;  // set once the folder exists

// The capture under way: the real standard error, and whose call it is.
int saved_stderr = -1;
std::string capturing;

void echo_captured(const std::string& label, const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    std::fprintf(stderr, "[%s stderr] %s\n", label.c_str(), line.c_str());
}

// A library that ends the process inside a call: show what it said and count it.
void report_exit_during_capture() {
  if (saved_stderr < 0) return;
  std::fflush(stderr);
  dup2(saved_stderr, 2);
  echo_captured(capturing, read_file(capture_path));
  check(false, capturing + " returns instead of ending the process");
  std::printf("console host: %d passed, %d failed\n", passed, failed);
  std::fflush(stdout);
}

// Runs `call` with standard error going to a file, puts standard error
// back, echoes what was written there (so test logs show it) and returns it.
std::string stderr_of(const char* label, const std::function<void()>& call) {
  std::fflush(stdout);
  std::fflush(stderr);
  const int saved = dup(2);
  const int file = open(capture_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (saved < 0 || file < 0) {
    check(false, std::string("standard error can be captured around ") + label);
    call();
    return "";
  }
  dup2(file, 2);
  close(file);
  saved_stderr = saved;
  capturing = label;
  call();
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  saved_stderr = -1;
  const std::string text = read_file(capture_path);
  echo_captured(label, text);
  return text;
}

// True when every line is part of a message box written to the terminal:
// "Warden: the message ... cannot be shown", "Warden: CAPTION:", then its
// text indented. A window refusal or anything from Qt is something else.
bool only_message_boxes(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("  ", 0) == 0) continue;
    if (line.rfind("Warden: ", 0) != 0 || line.find("shows no window") != std::string::npos ||
        line.find("was refused") != std::string::npos || line.find("failed") != std::string::npos)
      return false;
  }
  return true;
}

bool has_warden_line(const std::string& text) {
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("Warden: ", 0) == 0) return true;
  return false;
}

// True when something answers at the X display DISPLAY names (its socket in
// the file system or in the abstract name space) or at WAYLAND_DISPLAY.
std::string live_display() {
  const std::string display = env("DISPLAY");
  if (display.size() > 1 && display[0] == ':') {
    const std::string number = display.substr(1, display.find('.') - 1);
    const std::string socket = "/tmp/.X11-unix/X" + number;
    if (std::filesystem::exists(socket)) return socket + " exists";
    std::ifstream unix_sockets("/proc/net/unix");
    for (std::string line; std::getline(unix_sockets, line);)
      if (line.size() >= socket.size() + 1 && line.ends_with("@" + socket)) return "@" + socket + " is listening";
  }
  const std::string wayland = env("WAYLAND_DISPLAY");
  if (!wayland.empty()) {
    const std::string socket = wayland[0] == '/' ? wayland : env("XDG_RUNTIME_DIR") + "/" + wayland;
    if (std::filesystem::exists(socket)) return socket + " exists";
  }
  return "";
}

struct Spawned {
  int status = -1;  // exit status; -1 when it did not exit normally
  int signal = 0;
  std::string out, err;
};

// Runs `program` in the working directory with this process's environment.
Spawned spawn(const std::string& program, const std::string& folder) {
  Spawned result;
  const std::string out_path = folder + "/wdinit.out", err_path = folder + "/wdinit.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::string name = program;
  char* argv[] = {name.data(), nullptr};
  pid_t pid = 0;
  int status = 0;
  if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) == 0 &&
      waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  posix_spawn_file_actions_destroy(&actions);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

// What the application object is now, for the checks that none was made.
std::string application_kind() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return "none";
  if (app->inherits("QApplication")) return "QApplication";
  if (app->inherits("QGuiApplication")) return "QGuiApplication";
  return "QCoreApplication";
}

std::string text_of(const char* out, int32_t length) { return std::string(out, static_cast<size_t>(length)); }

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[2], "plain") != 0 && std::strcmp(argv[2], "core") != 0)) {
    std::fprintf(stderr, "usage: console_host EXPECTED_VERSION plain|core WDINIT_PATH\n");
    return 2;
  }
  const int32_t expected_version = std::atoi(argv[1]);
  const bool core = std::strcmp(argv[2], "core") == 0;
  // Resolved now: the host changes its working directory below.
  const std::string wdinit = std::filesystem::absolute(argv[3]).string();
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  std::printf("console host: mode %s, DISPLAY=\"%s\", WAYLAND_DISPLAY=\"%s\"\n", argv[2], env("DISPLAY").c_str(),
              env("WAYLAND_DISPLAY").c_str());
  if (const std::string live = live_display(); !live.empty()) {
    std::printf("console host: skipped, a display answers here (%s)\n", live.c_str());
    return 77;
  }
  // Offscreen Qt can always show windows; these runs are about a host without.
  check(std::getenv("QT_QPA_PLATFORM") == nullptr, "QT_QPA_PLATFORM is not set");

  std::unique_ptr<QCoreApplication> host_app;
  if (core) host_app = std::make_unique<QCoreApplication>(argc, argv);
  const std::string host_kind = core ? "QCoreApplication" : "none";

  Folder folder;
  if (folder.path().empty()) {
    check(false, "a temporary folder can be made");
    std::printf("console host: %d passed, %d failed\n", passed, failed);
    return 1;
  }
  capture_path = folder.path() + "/stderr";
  std::atexit(report_exit_during_capture);
  const std::string data = folder.path() + "/data";
  std::filesystem::create_directories(data);
  {
    std::ofstream ini(folder.path() + "/Warden.Ini");
    ini << "[Warden]\npath=" << data << "\n";
  }
  // The system folders must not decide anything here.
  setenv("WARDEN_SYSCONFDIR", (folder.path() + "/etc").c_str(), 1);
  setenv("WARDEN_SYSDATADIR", (folder.path() + "/sysdata").c_str(), 1);
  if (chdir(folder.path().c_str()) != 0) check(false, "chdir to the temporary folder");

  // WdInit with the same display settings: the terminal, not an abort.
  {
    const Spawned run = spawn(wdinit, folder.path());
    if (!run.err.empty()) std::fprintf(stderr, "[wdinit stderr] %s", run.err.c_str());
    check(run.status == 0, "wdinit exits 0 (status " + std::to_string(run.status) + ", signal " +
                               std::to_string(run.signal) + ")");
    check(run.out.starts_with("Security Access Files Created\n"),
          "wdinit writes its message to the terminal: \"" + run.out + "\"");
    check(std::filesystem::exists(data + "/Ward.db"), "wdinit created " + data + "/Ward.db");
  }

  // The functions that show no window: their usual answers, and silence.
  char out[300];
  char again[300];
  int32_t n = 0;
  auto quiet = [&](const char* label, const std::function<void()>& call) {
    const std::string err = stderr_of(label, call);
    check(err.empty(), std::string(label) + " writes nothing to standard error");
  };
  // Some of these show a message box by their own rules (a log that cannot
  // be opened before any login, say); with no window it reaches the terminal.
  auto boxes_at_most = [&](const char* label, const std::function<void()>& call) {
    const std::string err = stderr_of(label, call);
    check(only_message_boxes(err), std::string(label) + " writes nothing but message boxes to standard error");
  };

  quiet("WD_WARDENVERSION", [&] { n = WD_WARDENVERSION(); });
  check(n == expected_version, "WD_WARDENVERSION answers " + std::to_string(expected_version) + " (got " +
                                   std::to_string(n) + ")");

  int32_t m = 0;
  quiet("WD_CRYPT", [&] {
    n = WD_CRYPT("secret", -1, out, sizeof out);
    m = n == 256 ? WD_CRYPT(out, n, again, sizeof again) : 0;
  });
  check(n == 256, "WD_CRYPT answers 256 bytes (got " + std::to_string(n) + ")");
  check(n == 256 && text_of(out, 6) != "secret", "WD_CRYPT changes the text");
  check(m == 256 && text_of(again, 256) == "secret" + std::string(250, ' '),
        "WD_CRYPT twice gives the text back, blank padded");

  // Before any login: the data file is not open yet.
  for (int32_t code : {7, 8, 3, 4})
    boxes_at_most(("WD_SECURITY " + std::to_string(code) + " before a login").c_str(),
                  [&] { WD_SECURITY(0, code); });

  boxes_at_most("WD_ALLOWED", [&] { n = WD_ALLOWED(5, "ORDERS", -1, 0); });
  check(n == 0, "WD_ALLOWED without a session answers 0 (got " + std::to_string(n) + ")");

  quiet("WD_LOGINOPT", [&] { n = WD_LOGINOPT("CONSOLE", -1, 1); });
  check(n == 3, "WD_LOGINOPT with option 1 on a file without users answers 3 (got " + std::to_string(n) + ")");

  int32_t app = 0;
  quiet("WD_APPLICATIONNUMBER", [&] { app = WD_APPLICATIONNUMBER("CONSOLE", -1); });
  check(app >= 1, "WD_APPLICATIONNUMBER answers the registered number (got " + std::to_string(app) + ")");

  quiet("WD_CURRENTLEVEL", [&] { n = WD_CURRENTLEVEL(app); });
  check(n == 3, "WD_CURRENTLEVEL is 3 while nobody has access (got " + std::to_string(n) + ")");

  quiet("WD_ALLOWED", [&] { n = WD_ALLOWED(app, "ORDERS", -1, 0); });
  check(n == 2147483647, "WD_ALLOWED gives every right while nobody has access (got " + std::to_string(n) + ")");

  std::memset(out, 'x', sizeof out);
  quiet("WD_CURRENTLOGIN", [&] { n = WD_CURRENTLOGIN(app, out, sizeof out); });
  check(n == 0 && out[0] == '\0', "WD_CURRENTLOGIN is empty without a user");
  std::memset(out, 'x', sizeof out);
  quiet("WD_CURRENTNAME", [&] { n = WD_CURRENTNAME(app, out, sizeof out); });
  check(n == 0 && out[0] == '\0', "WD_CURRENTNAME is empty without a user");

  quiet("WD_CURRENTWORKGROUP", [&] { n = WD_CURRENTWORKGROUP(app); });
  check(n == 0, "WD_CURRENTWORKGROUP is 0 without a user (got " + std::to_string(n) + ")");

  // With the file open the log opens too, and quietly.
  for (int32_t code : {7, 8, 3, 4})
    quiet(("WD_SECURITY " + std::to_string(code)).c_str(), [&] { WD_SECURITY(app, code); });

  quiet("WD_COPYACCESS", [&] { WD_COPYACCESS(app, 2, 1); });
  quiet("WD_SETDEFAULTFONT given 15", [&] { WD_SETDEFAULTFONT("DejaVu Sans", -1, 12, 0x000080, 700, 15); });
  check(WD_CURRENTLEVEL(app) == 3, "the session is as it was after WD_COPYACCESS and WD_SETDEFAULTFONT");

  check(application_kind() == host_kind,
        "no QApplication after the functions without windows (application: " + application_kind() + ")");
  if (core) check(QCoreApplication::instance() == host_app.get(), "the host's QCoreApplication is still the one");

  // Every window function: a "Warden: " line, the cancelled answer, nothing changed.
  struct WindowCall {
    const char* label;
    std::function<void()> call;
  };
  const std::vector<WindowCall> windows = {
      {"WD_CHANGELOGIN", [&] { WD_CHANGELOGIN(app); }},
      {"WD_CHANGEPASSWORD", [&] { WD_CHANGEPASSWORD(app); }},
      {"WD_LOCKSCREEN", [&] { WD_LOCKSCREEN(app); }},
      {"WD_OPERATORBROWSE", [&] { WD_OPERATORBROWSE(app); }},
      {"WD_SETACCESS", [&] { WD_SETACCESS(app, "ORDERS", -1, "Add|Change", -1); }},
      {"WD_SETDEFAULTFONT given 0", [&] { WD_SETDEFAULTFONT("", -1, 0, 0, 0, 0); }},
  };
  for (const WindowCall& window : windows) {
    const std::string err = stderr_of(window.label, window.call);
    const std::string label = window.label;
    check(has_warden_line(err), label + " says on standard error why it shows no window");
    check(WD_CURRENTLEVEL(app) == 3, label + " leaves the level at 3");
    std::memset(out, 'x', sizeof out);
    check(WD_CURRENTLOGIN(app, out, sizeof out) == 0 && out[0] == '\0', label + " puts nobody in the session");
    check(WD_ALLOWED(app, "ORDERS", -1, 0) == 2147483647, label + " leaves the rights as they were");
  }

  // The first-user questions cannot be asked: the login is refused and
  // changes nothing, the session of the run without users included.
  {
    const std::string err = stderr_of("WD_LOGINOPT options 0", [&] { n = WD_LOGINOPT("CONSOLE", -1, 0); });
    check(n == 0, "WD_LOGINOPT with options 0 on a file without users answers 0 (got " + std::to_string(n) + ")");
    check(err.starts_with("Warden: WD_LOGINOPT shows no window: "),
          "WD_LOGINOPT says on standard error, in its own name, why it asks nothing");
    check(WD_CURRENTLEVEL(app) == 3, "the refused login leaves the session as it was");
  }
  // A login that needs a window registers nothing, and a nameless one is refused.
  {
    const std::string err = stderr_of("WD_LOGINOPT of a new application", [&] { n = WD_LOGINOPT("NEWAPP", -1, 0); });
    check(n == 0, "WD_LOGINOPT of a new application without a window answers 0 (got " + std::to_string(n) + ")");
    check(err.starts_with("Warden: WD_LOGINOPT shows no window: "), "the refused login of NEWAPP says why");
    check(WD_APPLICATIONNUMBER("NEWAPP", -1) == 0, "the refused login registered no NEWAPP");
    const std::string nameless = stderr_of("WD_LOGINOPT without a name", [&] { n = WD_LOGINOPT(nullptr, 0, 64); });
    check(n == 0, "WD_LOGINOPT without a name answers 0 (got " + std::to_string(n) + ")");
    check(nameless.starts_with("Warden: WD_LOGINOPT was refused: the application's name is empty"),
          "WD_LOGINOPT without a name says why");
    check(WD_APPLICATIONNUMBER("", -1) == 0, "no nameless application was registered");
    check(WD_CURRENTLEVEL(app) == 3, "the refused logins leave the session as it was");
  }
  quiet("WD_LOGINOPT", [&] { n = WD_LOGINOPT("CONSOLE", -1, 1); });
  check(n == 3, "the file still has nobody with access: WD_LOGINOPT with option 1 answers 3 again (got " +
                    std::to_string(n) + ")");

  quiet("WD_LOGOUT", [&] { n = WD_LOGOUT(app); });
  check(n == 0, "WD_LOGOUT removes the session: 0 (got " + std::to_string(n) + ")");
  quiet("WD_LOGOUT", [&] { n = WD_LOGOUT(app); });
  check(n == 1, "WD_LOGOUT again finds none: 1 (got " + std::to_string(n) + ")");
  check(WD_CURRENTLEVEL(app) == 0, "WD_CURRENTLEVEL is 0 after the logout");

  check(application_kind() == host_kind,
        "no QApplication after the window functions (application: " + application_kind() + ")");
  if (core) check(QCoreApplication::instance() == host_app.get(), "the host's QCoreApplication is still the one");

  std::printf("console host: %d passed, %d failed\n", passed, failed);
  return failed == 0 ? 0 : 1;
}
