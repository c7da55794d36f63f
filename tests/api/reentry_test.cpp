// A host's own code running while one of the library's windows is open: a
// timer refreshing its "logged in as" label, say, calls in from the window's
// event loop. Such calls of functions that show no window run there and must
// leave the window's record buffers and table positions as they found them,
// so each change the person makes lands on the record he made it to; calls
// that would show a window, and the logout, are refused at once; and a
// failure inside a window stops at the C boundary without leaving a
// transaction open or the library believing a call is still running.
//
// Each window is driven through its exported function with the headless
// toolkit; the data file is read back with handles of its own.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "access/access.h"
#include "access/audit.h"
#include "common/build_variant.h"
#include "common/text.h"
#include "platform/platform.h"
#include "session/operator_lookup.h"
#include "store/passwords.h"
#include "store/pg_connection.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "support/drivers.h"
#include "support/fixture.h"
#include "support/people.h"
#include "support/tamper.h"
#include "ui/default_font.h"
#include "warden/warden.h"

namespace warden {
namespace {

constexpr int32_t kPayroll = 1;
constexpr int kList = 1;  // the list of the browse and of "Set User Access"
constexpr const char* kBrowse = "Browse Users - PAYROLL";
constexpr const char* kForm = "Update Users - PAYROLL";
constexpr const char* kSetAccess = "Set User Access";
constexpr const char* kPasswordWindow = "Change User Password";
constexpr const char* kSwitchWindow = "Change User Login";
constexpr const char* kLockWindow = "User Screen Lock";
constexpr const char* kLoginPrompt = "Login ";  // the form's prompt carries a trailing blank
const char* const kWorkgroup = compatibility_build ? "Work Group" : "Workgroup";
constexpr int32_t kDate = 20260314, kClock = 9301500;

// ---------------------------------------------------------------- the host

std::string host_area(int n) { return "HOST" + std::to_string(n); }

std::string stored_area_name(const std::string& area) {
  return std::string(clip(store_scramble(upper(area)).substr(0, kNameWidth)));
}

// A host's status-bar timer: each time it fires it makes every call that
// shows no window, as a host's handlers do while a library window is open:
// a known area and a new one checked, one check with its use logged, a copy
// of rights the target already has, the font size it likes.
struct HostTimer {
  struct Answers {
    int32_t level, workgroup, orders;
    std::string login, name;
  };
  int16_t copy_to = 0, copy_from = 0;
  int fired = 0;               // over the whole test: each firing checks a new area
  std::vector<Answers> seen;   // what it was told, firing by firing

  void fire() {
    ++fired;
    const int32_t app = WD_APPLICATIONNUMBER("PAYROLL", -1);
    char text[300];
    Answers a{};
    a.level = WD_CURRENTLEVEL(app);
    WD_CURRENTLOGIN(app, text, sizeof text);
    a.login = std::string(clip(text));
    WD_CURRENTNAME(app, text, sizeof text);
    a.name = std::string(clip(text));
    a.workgroup = WD_CURRENTWORKGROUP(app);
    a.orders = WD_ALLOWED(app, "ORDERS", -1, 0);
    WD_ALLOWED(app, host_area(fired).c_str(), -1, 0);
    WD_SECURITY(app, 7);
    WD_ALLOWED(app, "ORDERS", -1, 0);
    WD_SECURITY(app, 8);
    WD_COPYACCESS(app, copy_to, copy_from);
    char scrambled[300], back[300];
    WD_CRYPT("status", -1, scrambled, sizeof scrambled);
    WD_CRYPT(scrambled, 256, back, sizeof back);
    EXPECT_EQ(clip(back), "status");
    WD_SETDEFAULTFONT("", 0, 11, 0, 0, ui::kGivenSize);
    EXPECT_EQ(WD_WARDENVERSION(), warden_version);
    seen.push_back(a);
  }
};

// Who answers what. The scripted person serves the windows and their boxes.
// A box that the host's own calls raise (a new area's failed lookup) is the
// host's: answered with its default button and noted apart, so it cannot
// take one of the person's answers. A window or font dialog inside a host
// call fails the test: no call the host makes there may show one.
class Desk final : public ui::headless::Driver {
 public:
  explicit Desk(test::ScriptedUser& person) : person_(person) {}

  void host_code(const std::function<void()>& host) {
    const bool outer = in_host_;
    in_host_ = true;
    try {
      host();
    } catch (...) {
      in_host_ = outer;
      throw;
    }
    in_host_ = outer;
  }

  ui::Event next(ui::Window& window) override {
    if (!in_host_) return person_.next(window);
    ADD_FAILURE() << "\"" << window.caption() << "\" waited inside a call the host made";
    if (++stray_waits_ > 20) throw std::runtime_error("a window inside a host call keeps waiting");
    return ui::Event{ui::EventKind::CloseRequest};
  }
  int32_t answer(const ui::MessageBox& box) override {
    if (!in_host_) return person_.answer(box);
    host_boxes.push_back(box.caption);
    return box.default_button ? box.default_button : ui::kButtonOk;
  }
  std::optional<ui::Font> choose_font(const std::string&, const ui::Font&) override {
    if (in_host_) {
      ADD_FAILURE() << "a font dialog opened inside a call the host made";
      return std::nullopt;
    }
    ++font_dialogs;
    if (during_font_dialog) during_font_dialog();
    return ui::Font{"Courier", 14, 0, 0};
  }

  std::vector<std::string> host_boxes;
  int font_dialogs = 0;
  std::function<void()> during_font_dialog;

 private:
  test::ScriptedUser& person_;
  bool in_host_ = false;
  int stray_waits_ = 0;
};

// ---------------------------------------------------------------- the file

using AccessKey = std::tuple<int16_t, int16_t, int16_t>;  // application, operator, area

// The data file as read back. What the host timer writes itself (its new
// areas, their access records, its use entries) is kept apart and checked
// on its own.
struct FileImage {
  std::map<int16_t, OperatorRecord> users;
  std::map<AccessKey, int32_t> access;
  std::vector<NameRecord> names;
  std::vector<LogRecord> log;
  std::vector<NameRecord> host_names;
  std::map<AccessKey, int32_t> host_access;
  std::vector<LogRecord> host_log;
  std::vector<std::string> doubles;  // users sharing a number, which the map above would hide
};

bool is_host_entry(const LogRecord& r) {
  const std::string_view description = clip(field_text(r.description));
  return description == "ORDERS" || description.substr(0, 4) == "HOST";
}

std::string user_text(const OperatorRecord& r) {
  return "#" + std::to_string(r.number) + " " + plain_login(r) + " " + std::string(clip(field_text(r.firstname))) +
         " " + std::string(clip(field_text(r.surname)));
}

FileImage read_image(const std::string& data, int host_areas) {
  std::set<std::string> host_names;
  for (int n = 1; n <= host_areas; ++n) host_names.insert(stored_area_name(host_area(n)));
  FileImage image;
  for (const OperatorRecord& r : test::all_operators(data))
    if (!image.users.emplace(r.number, r).second) image.doubles.push_back(user_text(r));
  std::set<int16_t> host_numbers;
  for (const NameRecord& r : test::all_names(data)) {
    if (r.hashnumber != 0 && host_names.count(std::string(clip(field_text(r.name))))) {
      image.host_names.push_back(r);
      host_numbers.insert(r.hashnumber);
    } else {
      image.names.push_back(r);
    }
  }
  for (const AccessRecord& r : test::all_access(data)) {
    const bool host = r.hashnumber > 0 && host_numbers.count(r.hashnumber);
    (host ? image.host_access : image.access)[{r.application, r.operator_number, r.hashnumber}] = r.access;
  }
  for (const LogRecord& r : test::all_log(data)) (is_host_entry(r) ? image.host_log : image.log).push_back(r);
  return image;
}

bool same_user(const OperatorRecord& a, const OperatorRecord& b) {
  return a.number == b.number && std::memcmp(a.login, b.login, kLoginWidth) == 0 &&
         std::memcmp(a.firstname, b.firstname, kFirstNameWidth) == 0 &&
         std::memcmp(a.surname, b.surname, kSurnameWidth) == 0 &&
         std::memcmp(a.password, b.password, kPasswordWidth) == 0;
}

std::string key_text(const AccessKey& k) {
  return "(" + std::to_string(std::get<0>(k)) + "," + std::to_string(std::get<1>(k)) + "," +
         std::to_string(std::get<2>(k)) + ")";
}

std::string name_text(const NameRecord& r) {
  return std::to_string(r.appnumber) + ":" + std::string(clip(field_text(r.name))) + ":" + std::to_string(r.hashnumber);
}

std::string log_text(const LogRecord& r) {
  std::ostringstream out;
  out << "[" << clip(field_text(r.operatorcode)) << " app " << r.application << " area " << r.windownumber
      << " action " << r.action << " " << r.date << " " << r.time << " " << clip(field_text(r.machinename))
      << " \"" << clip(field_text(r.description)) << "\"]";
  return out.str();
}

template <typename Record>
void compare_lists(std::ostringstream& out, const char* what, const std::vector<Record>& want,
                   const std::vector<Record>& got, std::string (*text)(const Record&)) {
  std::vector<std::string> w, g;
  for (const Record& r : want) w.push_back(text(r));
  for (const Record& r : got) g.push_back(text(r));
  if (w == g) return;
  out << what << " expected:\n";
  for (const std::string& line : w) out << "  " << line << "\n";
  out << what << " found:\n";
  for (const std::string& line : g) out << "  " << line << "\n";
}

// What differs between the file expected and the file found, line by line;
// empty when they agree (the host's own writes aside).
std::string differences(const FileImage& want, const FileImage& got) {
  std::ostringstream out;
  for (const std::string& user : got.doubles) out << "a second user with the same number: " << user << "\n";
  for (const auto& [number, w] : want.users) {
    const auto g = got.users.find(number);
    if (g == got.users.end())
      out << "user gone: " << user_text(w) << "\n";
    else if (!same_user(w, g->second))
      out << "user " << user_text(w) << " is now " << user_text(g->second)
          << (std::memcmp(w.password, g->second.password, kPasswordWidth) ? " (password changed)" : "") << "\n";
  }
  for (const auto& [number, g] : got.users)
    if (!want.users.count(number)) out << "user added: " << user_text(g) << "\n";
  for (const auto& [key, w] : want.access) {
    const auto g = got.access.find(key);
    if (g == got.access.end())
      out << "access " << key_text(key) << " gone (was " << w << ")\n";
    else if (g->second != w)
      out << "access " << key_text(key) << " is " << g->second << ", expected " << w << "\n";
  }
  for (const auto& [key, g] : got.access)
    if (!want.access.count(key)) out << "access " << key_text(key) << " = " << g << " added\n";
  compare_lists(out, "names", want.names, got.names, name_text);
  compare_lists(out, "log", want.log, got.log, log_text);
  return out.str();
}

LogRecord log_entry_of(std::string_view login, int16_t area, int16_t action, std::string_view description) {
  LogRecord r{};
  set_field(r.operatorcode, login);
  r.application = kPayroll;
  r.windownumber = area;
  r.action = action;
  r.date = kDate;
  r.time = kClock;
  set_field(r.machinename, machine_name());
  set_field(r.description, description);
  return r;
}

// Another station's write: a connection of its own (to a data file from a
// process of its own), which must take the write lock at once (no waiting
// for it) and commit. "" or why it could not: on a data file SQLite's result
// code, SQLITE_BUSY (5) when a lock is held; on the server its error. A
// read transaction left open blocks no writer on the server, so there the
// station also finds none of the database's other sessions in a transaction.
std::string other_station_writes(const std::string& db, const std::string& sql) {
  if (test::on_postgresql()) {
    const std::string schema = test::schema_of(db);
    return test::server_sql(
        "BEGIN; SET LOCAL lock_timeout = '1ms'; SET LOCAL search_path TO \"" + schema +
        "\"; DO $$BEGIN "
        "IF EXISTS (SELECT 1 FROM pg_stat_activity WHERE datname = current_database() AND pid <> pg_backend_pid() "
        "AND backend_type = 'client backend' AND xact_start IS NOT NULL) THEN "
        "RAISE EXCEPTION 'another session is inside a transaction'; END IF; "
        "IF NOT pg_try_advisory_xact_lock(" + store::pg::schema_lock_arguments(schema) + ") THEN "
        "RAISE EXCEPTION 'the schema''s write lock is held'; END IF; END$$; " + sql + "; COMMIT");
  }
  const pid_t pid = fork();
  if (pid == 0) {
    sqlite3* connection = nullptr;
    int rc = sqlite3_open_v2(db.c_str(), &connection, SQLITE_OPEN_READWRITE, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_busy_timeout(connection, 0);
      rc = sqlite3_exec(connection, ("BEGIN IMMEDIATE; " + sql + "; COMMIT;").c_str(), nullptr, nullptr, nullptr);
    }
    _exit(rc & 0xff);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return "the station's process failed";
  const int rc = WEXITSTATUS(status);
  return rc == SQLITE_OK ? "" : "SQLite result code " + std::to_string(rc);
}

size_t count_of(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// ---------------------------------------------------------------- list clicks

ui::Event typed(char c) { return {ui::EventKind::AlertKey, kList, c, ui::Key::None}; }
ui::Event list_key(ui::Key key) { return {ui::EventKind::AlertKey, kList, 0, key}; }

// A click on a cell: the highlight moves to the row and the column is noted.
std::function<void(ui::Window&)> click(int row, int column) {
  return [=](ui::Window& w) {
    w.control(kList).value = row;
    w.control(kList).column = column;
    w.post({ui::EventKind::NewSelection, kList, row});
  };
}
std::function<void(ui::Window&)> double_click(int row, int column) {
  return [=](ui::Window& w) {
    w.control(kList).value = row;
    w.control(kList).column = column;
    w.post(list_key(ui::Key::DoubleClick));
  };
}

std::string highlighted_surname(const ui::Window& w) {
  const ui::ControlState& list = w.control(kList);
  return list.value >= 1 && list.value <= static_cast<int>(list.rows.size()) ? list.rows[list.value - 1].at(1) : "";
}

// ---------------------------------------------------------------- fixtures

class ReentryTest : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    platform::overrides().date = kDate;
    platform::overrides().clock = kClock;
    ui.set_driver(&desk);
    create_security_file();
  }

  // Logs `login` in to PAYROLL through the User Login window, the timer
  // resting meanwhile.
  void logs_in(const char* login, const char* password, int32_t expected = kPayroll) {
    user.between(nullptr);
    user.in("User Login").type("Login", login).type("Password", password).press("OK");
    EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), expected);
  }
  void timer_runs() {
    user.between([this] { desk.host_code([this] { timer.fire(); }); });
  }
  FileImage image() { return read_image(data, timer.fired); }

  // The timer was told about the session's user each time it fired.
  void expect_timer_saw(const char* login, const char* name, int32_t level, int32_t workgroup,
                        int32_t orders) {
    EXPECT_FALSE(timer.seen.empty()) << "the timer never fired";
    for (const HostTimer::Answers& a : timer.seen) {
      EXPECT_EQ(a.login, login);
      EXPECT_EQ(a.name, name);
      EXPECT_EQ(a.level, level);
      EXPECT_EQ(a.workgroup, workgroup);
      EXPECT_EQ(a.orders, orders);
    }
  }
  // What the timer wrote since `before`: one use entry per firing naming the
  // session's user and, for a user who is not Supervisor, each new area
  // registered with his record for it.
  void expect_host_writes(const FileImage& before, const FileImage& after, std::string_view login,
                          int16_t number, int16_t orders, bool registers) {
    const size_t fired = timer.seen.size();
    ASSERT_EQ(after.host_log.size() - before.host_log.size(), fired);
    for (size_t i = before.host_log.size(); i < after.host_log.size(); ++i) {
      const LogRecord& e = after.host_log[i];
      EXPECT_EQ(clip(field_text(e.operatorcode)), login);
      EXPECT_EQ(e.action, kActionUsed);
      EXPECT_EQ(e.windownumber, orders);
    }
    EXPECT_EQ(after.host_names.size() - before.host_names.size(), registers ? fired : 0u);
    EXPECT_EQ(after.host_access.size() - before.host_access.size(), registers ? fired : 0u);
    for (const auto& [key, value] : after.host_access)
      if (!before.host_access.count(key)) {
        EXPECT_EQ(std::get<1>(key), number) << key_text(key);
      }
  }

  Desk desk{user};
  HostTimer timer;
};

// Five users of PAYROLL, each with his level and work group, the Operators
// with a value in each of the known areas ORDERS and INVOICES.
class Reentry : public ReentryTest {
 protected:
  void SetUp() override {
    ReentryTest::SetUp();
    sue = test::add_user(data, "sue", "Sue", "Shaw", "Sue-pw");
    ann = test::add_user(data, "ann", "Ann", "Archer", "Ann-pw");
    bob = test::add_user(data, "bob", "Bob", "Baker", "Bob-pw");
    ivy = test::add_user(data, "ivy", "Ivy", "Inman", "Ivy-pw");
    olly = test::add_user(data, "olly", "Olly", "Orr", "Olly-pw");
    ASSERT_EQ(first_login_state(), kPayroll);
    AreaMiss miss;
    orders = static_cast<int16_t>(find_or_register_area(kPayroll, "ORDERS", miss));
    const auto invoices = static_cast<int16_t>(find_or_register_area(kPayroll, "INVOICES", miss));
    ASSERT_GT(orders, 0);
    ASSERT_GT(invoices, orders);
    struct {
      int16_t who;
      int32_t level, workgroup;
      std::optional<int32_t> orders, invoices;
    } rights[] = {{sue, kSupervisor, 1, std::nullopt, std::nullopt},
                  {ann, kOperator, 2, 5, 6},
                  {bob, kOperator, 5, 3, 1},
                  {ivy, kInquirer, 3, std::nullopt, std::nullopt},
                  {olly, kOperator, 4, 0, 2}};
    for (const auto& r : rights) {
      test::set_access(data, kPayroll, r.who, kLevelHash, r.level);
      test::set_access(data, kPayroll, r.who, kWorkgroupHash, r.workgroup);
      if (r.orders) test::set_access(data, kPayroll, r.who, orders, *r.orders);
      if (r.invoices) test::set_access(data, kPayroll, r.who, invoices, *r.invoices);
    }
    // Bob holds every record Olly has: the timer's copy adds nothing.
    timer.copy_to = bob;
    timer.copy_from = olly;
  }
  const OperatorRecord& stored(const FileImage& image, int16_t number) { return image.users.at(number); }
  int16_t number_of(const FileImage& image, std::string_view surname) {
    for (const auto& [number, r] : image.users)
      if (same_text(field_text(r.surname), surname)) return number;
    ADD_FAILURE() << "nobody is called " << surname;
    return 0;
  }

  int16_t sue = 0, ann = 0, bob = 0, ivy = 0, olly = 0, orders = 0;
};

// ---------------------------------------------------------------- Update Users

TEST_F(Reentry, ASupervisorsChangeToAnotherUserLandsOnThatUserAlone) {
  struct Case {
    const char* what;
    char initial;  // typed on the list to highlight him
    const char* surname_now;  // his surname before
    const char* first;    // nullptr: left as it is
    const char* surname;
    const char* login;
    const char* radio;    // nullptr: the level stays
    int32_t level;
    int32_t workgroup;
  } cases[] = {
      {"an Inquirer's names, login code, level and work group", 'I', "Inman", "Iris", "Irving", "iris",
       "Operator", kOperator, 33},
      {"an Operator's names", 'B', "Baker", "Robert", "Barker", nullptr, nullptr, kOperator, 5},
      {"an Operator's login code", 'O', "Orr", nullptr, nullptr, "oliver", nullptr, kOperator, 4},
      {"an Operator losing his access", 'A', "Archer", nullptr, nullptr, nullptr, "No Access", kNoAccess, 2},
  };
  logs_in("sue", "Sue-pw");
  timer_runs();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    timer.seen.clear();
    const FileImage before = image();
    const int16_t who = number_of(before, c.surname_now);
    const std::string first_now(clip(field_text(stored(before, who).firstname)));

    user.in(kBrowse).send(typed(c.initial));
    user.in(kBrowse)
        .look([&](const ui::Window& w) { EXPECT_EQ(highlighted_surname(w), c.surname_now); })
        .press("Change");
    user.in(kForm).look([&](const ui::Window& w) { EXPECT_EQ(w.text(w.find("First Name")), first_now); });
    if (c.first) user.type("First Name", c.first);
    if (c.surname) user.type("Surname", c.surname);
    user.in(kForm);
    if (c.login) user.type(kLoginPrompt, c.login);
    if (c.radio) user.press(c.radio);
    user.in(kForm).type(kWorkgroup, std::to_string(c.workgroup));
    user.in(kForm).press("OK");
    user.in(kBrowse).press("Close");
    WD_OPERATORBROWSE(kPayroll);
    EXPECT_TRUE(user.done()) << "the windows did not go as scripted";

    const FileImage after = image();
    FileImage want = before;
    OperatorRecord& changed = want.users.at(who);
    if (c.first) set_field(changed.firstname, c.first);
    if (c.surname) set_field(changed.surname, c.surname);
    if (c.login) set_field(changed.login, store_scramble(padded(c.login, kLoginWidth)).substr(0, kLoginWidth));
    want.access[{kPayroll, who, kLevelHash}] = c.level;
    want.access[{kPayroll, who, kWorkgroupHash}] = c.workgroup;
    EXPECT_EQ(differences(want, after), "");
    EXPECT_TRUE(same_user(stored(after, sue), stored(before, sue))) << "the Supervisor's own record";
    EXPECT_EQ(after.access.at({kPayroll, sue, kLevelHash}), kSupervisor);
    expect_timer_saw("sue", "Sue Shaw", kSupervisor, 1, kEveryRight);
    expect_host_writes(before, after, "sue", sue, orders, false);
  }
  EXPECT_TRUE(desk.host_boxes.empty());
}

TEST_F(Reentry, AUserInsertedThroughTheBrowseIsAddedAndNothingElseChanges) {
  logs_in("sue", "Sue-pw");
  timer_runs();
  const FileImage before = image();
  // An untouched form is left without a question.
  user.in(kBrowse).press("Insert");
  user.in(kForm).press("Cancel");
  user.in(kBrowse).press("Insert");
  user.in(kForm).type("First Name", "Nell").type("Surname", "Newman");
  user.in(kForm).type(kLoginPrompt, "nell").press("Inquirer");
  user.in(kForm).type(kWorkgroup, "7");
  user.in(kForm).press("OK");
  user.in(kBrowse)
      .look([](const ui::Window& w) { EXPECT_EQ(highlighted_surname(w), "Newman"); })
      .press("Close");
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_TRUE(ui.boxes().empty()) << ui.boxes().front().caption;

  const FileImage after = image();
  ASSERT_EQ(after.users.size(), before.users.size() + 1);
  const OperatorRecord nell = after.users.rbegin()->second;
  EXPECT_EQ(nell.number, 6) << "his number is his record number";
  EXPECT_EQ(user_text(nell), "#6 nell Nell Newman");
  EXPECT_TRUE(verify_password("nell", nell.password, false)) << "his first password is his login code";
  FileImage want = before;
  want.users[nell.number] = nell;
  want.access[{kPayroll, nell.number, kLevelHash}] = kInquirer;
  want.access[{kPayroll, nell.number, kInitialAccessHash}] = kSupervisor;  // All Access
  want.access[{kPayroll, nell.number, kWorkgroupHash}] = 7;
  EXPECT_EQ(differences(want, after), "");
  expect_timer_saw("sue", "Sue Shaw", kSupervisor, 1, kEveryRight);
  expect_host_writes(before, after, "sue", sue, orders, false);

  logs_in("nell", "nell");
  EXPECT_EQ(WD_CURRENTLEVEL(kPayroll), kInquirer);
}

TEST_F(Reentry, AUserDeletedThroughTheBrowseIsTheOneHighlighted) {
  logs_in("sue", "Sue-pw");
  timer_runs();
  const FileImage before = image();
  user.in(kBrowse).send(typed('O'));
  user.in(kBrowse)
      .look([](const ui::Window& w) { EXPECT_EQ(highlighted_surname(w), "Orr"); })
      .press("Delete");
  user.answer("Confirm Delete", ui::kButtonOk);
  std::vector<std::string> rows;
  user.in(kBrowse)
      .look([&](const ui::Window& w) {
        for (const auto& row : w.control(kList).rows) rows.push_back(row.at(1));
      })
      .press("Close");
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_EQ(rows, (std::vector<std::string>{"Archer", "Baker", "Inman", "Shaw"}));

  const FileImage after = image();
  FileImage want = before;
  want.users.erase(olly);  // his access records stay
  EXPECT_EQ(differences(want, after), "");
  expect_timer_saw("sue", "Sue Shaw", kSupervisor, 1, kEveryRight);
  expect_host_writes(before, after, "sue", sue, orders, false);
}

// ---------------------------------------------------------------- Set User Access

TEST_F(Reentry, EachSwitchedRightLandsOnTheUserAndAreaClickedAndIsLoggedForHim) {
  logs_in("sue", "Sue-pw");
  WD_SECURITY(kPayroll, 3);
  timer_runs();
  const FileImage before = image();
  // Rows: Ann Archer (5), Bob Baker (3), Olly Orr (0); column k+1 is right k.
  user.in(kSetAccess).act(double_click(1, 3));
  user.in(kSetAccess).act(click(3, 2));
  user.in(kSetAccess).send(list_key(ui::Key::Space));
  user.in(kSetAccess).act(click(2, 4));
  user.in(kSetAccess).send(list_key(ui::Key::CtrlF8));
  user.in(kSetAccess).act(double_click(1, 2));
  user.in(kSetAccess)
      .look([](const ui::Window& w) {
        EXPECT_EQ(w.control(kList).rows,
                  (std::vector<std::vector<std::string>>{{"Ann Archer", "No", "Yes", "Yes", "", "", "", "", ""},
                                                         {"Bob Baker", "Yes", "Yes", "Yes", "", "", "", "", ""},
                                                         {"Olly Orr", "Yes", "No", "No", "", "", "", "", ""}}));
      })
      .press("Ok");
  WD_SETACCESS(kPayroll, "ORDERS", -1, "Add|Edit|Delete", -1);
  WD_SECURITY(kPayroll, 4);

  const FileImage after = image();
  FileImage want = before;
  want.access[{kPayroll, ann, orders}] = 5 ^ 2 ^ 1;
  want.access[{kPayroll, olly, orders}] = 1;
  want.access[{kPayroll, bob, orders}] = 3 ^ 4;
  for (const char* description : {"ann      2  Yes", "olly     1  Yes", "bob      3  Yes", "ann      1  No "})
    want.log.push_back(log_entry_of("sue", orders, kActionRightChanged, description));
  EXPECT_EQ(differences(want, after), "");
  expect_timer_saw("sue", "Sue Shaw", kSupervisor, 1, kEveryRight);
  expect_host_writes(before, after, "sue", sue, orders, false);
}

// ---------------------------------------------------------------- Change User Password

TEST_F(Reentry, ThePasswordChangedIsTheSessionUsersAndNobodyElses) {
  logs_in("ann", "Ann-pw");
  timer_runs();
  const FileImage before = image();
  user.in(kPasswordWindow).type("Old password", "Ann-pw");
  user.in(kPasswordWindow).type("New password", "Fresh-pw");
  user.in(kPasswordWindow).type("New password again", "Fresh-pw");
  user.in(kPasswordWindow).press("OK");
  WD_CHANGEPASSWORD(kPayroll);

  const FileImage after = image();
  EXPECT_TRUE(verify_password("Fresh-pw", stored(after, ann).password, false));
  EXPECT_FALSE(verify_password("Ann-pw", stored(after, ann).password, false));
  const std::pair<int16_t, const char*> others[] = {
      {sue, "Sue-pw"}, {bob, "Bob-pw"}, {ivy, "Ivy-pw"}, {olly, "Olly-pw"}};
  for (const auto& [number, password] : others)
    EXPECT_TRUE(verify_password(password, stored(after, number).password, false)) << password;
  FileImage want = before;
  std::memcpy(want.users.at(ann).password, stored(after, ann).password, kPasswordWidth);
  EXPECT_EQ(differences(want, after), "");
  expect_timer_saw("ann", "Ann Archer", kOperator, 2, 5);
  expect_host_writes(before, after, "ann", ann, orders, true);

  logs_in("ann", "Fresh-pw");
}

// ---------------------------------------------------------------- Change User Login

TEST_F(Reentry, TheSessionSwitchesToTheUserWhoTypedHisLoginAndTheFileStaysAsItWas) {
  struct Case {
    const char* login;
    const char* password;
    bool refused;
    const char* now_login;
    const char* now_name;
    int32_t now_level;
  } cases[] = {
      {"olly", "Olly-pw", false, "olly", "Olly Orr", kOperator},
      {"SUE", "Sue-pw", false, "sue", "Sue Shaw", kSupervisor},
      {"ivy", "Bob-pw", true, "ann", "Ann Archer", kOperator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.login) + "/" + c.password);
    logs_in("ann", "Ann-pw");
    timer_runs();
    timer.seen.clear();
    const FileImage before = image();
    user.in(kSwitchWindow).type("Login", c.login);
    user.in(kSwitchWindow).type("Password", c.password).press("OK");
    if (c.refused) {
      user.answer("Security", ui::kButtonOk);
      user.in(kSwitchWindow).close();
    }
    WD_CHANGELOGIN(kPayroll);
    EXPECT_TRUE(user.done()) << "the window did not go as scripted";

    char text[300];
    WD_CURRENTLOGIN(kPayroll, text, sizeof text);
    EXPECT_EQ(clip(text), c.now_login);
    WD_CURRENTNAME(kPayroll, text, sizeof text);
    EXPECT_EQ(clip(text), c.now_name);
    EXPECT_EQ(WD_CURRENTLEVEL(kPayroll), c.now_level);
    const FileImage after = image();
    EXPECT_EQ(differences(before, after), "");
    expect_timer_saw("ann", "Ann Archer", kOperator, 2, 5);
    expect_host_writes(before, after, "ann", ann, orders, true);
  }
}

// ---------------------------------------------------------------- the first user

class FirstUserReentry : public ReentryTest {};

TEST_F(FirstUserReentry, TheFirstUserAddedIsSupervisorOfTheApplicationBeingLoggedInTo) {
  // Another application is registered first, so PAYROLL is number 2.
  EXPECT_EQ(WD_LOGINOPT("STOCK", -1, 1), 3);
  constexpr int32_t kPayroll2 = 2;
  timer_runs();
  const FileImage before = image();
  user.answer("Security", ui::kButtonYes);
  user.in(kForm).type("First Name", "Sue").type("Surname", "Shaw");
  user.in(kForm).type(kLoginPrompt, "sue");
  user.in(kForm).type(kWorkgroup, "12");
  user.in(kForm).press("OK");
  user.in("User Login").type("Login", "sue").type("Password", "sue").press("OK");
  EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll2);
  EXPECT_EQ(WD_CURRENTLEVEL(kPayroll2), kSupervisor);
  char text[300];
  WD_CURRENTLOGIN(kPayroll2, text, sizeof text);
  EXPECT_EQ(clip(text), "sue");

  const FileImage after = image();
  ASSERT_EQ(after.users.size(), 1u);
  const OperatorRecord sue = after.users.begin()->second;
  EXPECT_EQ(user_text(sue), "#1 sue Sue Shaw");
  EXPECT_TRUE(verify_password("sue", sue.password, false));
  FileImage want = before;
  NameRecord payroll{};
  payroll.appnumber = kPayroll2;
  set_field(payroll.name, store_scramble("PAYROLL").substr(0, kNameWidth));
  want.names.push_back(payroll);
  want.users[sue.number] = sue;
  want.access[{kPayroll2, sue.number, kLevelHash}] = kSupervisor;
  want.access[{kPayroll2, sue.number, kInitialAccessHash}] = kSupervisor;
  want.access[{kPayroll2, sue.number, kWorkgroupHash}] = 12;
  // The host asked for the work group and rights while nobody was logged
  // in yet: nothing was recorded for nobody.
  EXPECT_EQ(differences(want, after), "");
  // Until the login ends, the host sees no session: not the login's own
  // Supervisor placeholder, which the form needs.
  EXPECT_FALSE(timer.seen.empty());
  for (const HostTimer::Answers& a : timer.seen) {
    EXPECT_EQ(a.login, "");
    EXPECT_EQ(a.name, "");
    EXPECT_EQ(a.level, kNoAccess);
    EXPECT_EQ(a.workgroup, 0);
    EXPECT_EQ(a.orders, 0);
  }
  EXPECT_EQ(after.host_log.size(), before.host_log.size()) << "no use is logged for nobody";
  EXPECT_TRUE(after.host_names.empty());
  EXPECT_TRUE(after.host_access.empty());
}

// ---------------------------------------------------------------- refusals

struct Refusable {
  const char* function;
  std::function<int32_t()> call;
  int32_t refused;  // the answer of a refused call
};

std::vector<Refusable> refusable_calls() {
  return {
      {"WD_LOGINOPT", [] { return WD_LOGINOPT("PAYROLL", -1, 0); }, 0},
      {"WD_LOGIN", [] { return WD_LOGIN("", -1); }, 0},
      {"WD_CHANGELOGIN", [] { WD_CHANGELOGIN(kPayroll); return 0; }, 0},
      {"WD_CHANGEPASSWORD", [] { WD_CHANGEPASSWORD(kPayroll); return 0; }, 0},
      {"WD_LOCKSCREEN", [] { WD_LOCKSCREEN(kPayroll); return 0; }, 0},
      {"WD_OPERATORBROWSE", [] { WD_OPERATORBROWSE(kPayroll); return 0; }, 0},
      {"WD_SETACCESS", [] { WD_SETACCESS(kPayroll, "ORDERS", -1, "Add", -1); return 0; }, 0},
      {"WD_SETDEFAULTFONT", [] { WD_SETDEFAULTFONT("Courier", -1, 14, 0, 0, 0); return 0; }, 0},
      {"WD_LOGOUT", [] { return WD_LOGOUT(kPayroll); }, -1},
  };
}

std::string refusal_line(const char* function) {
  return std::string("Warden: ") + function + " was refused: ";
}

TEST_F(Reentry, InsideAnyWindowTheHostsWindowCallsAndLogoutAreRefusedAtOnce) {
  logs_in("sue", "Sue-pw");
  int tries = 0;
  auto try_every_window = [&] {
    ++tries;
    const size_t boxes = ui.boxes().size();
    const ui::Font font = ui::default_font;
    char text[300];
    WD_CURRENTLOGIN(kPayroll, text, sizeof text);
    const std::string login(clip(text));
    const int32_t level = WD_CURRENTLEVEL(kPayroll);
    for (const Refusable& r : refusable_calls()) EXPECT_EQ(r.call(), r.refused) << r.function;
    EXPECT_EQ(ui.boxes().size(), boxes) << "a refused call shows nothing";
    EXPECT_EQ(ui::default_font, font);
    WD_CURRENTLOGIN(kPayroll, text, sizeof text);
    EXPECT_EQ(clip(text), login) << "the session stays";
    EXPECT_EQ(WD_CURRENTLEVEL(kPayroll), level);
    // Setting the font without the dialog is no window: it runs.
    WD_SETDEFAULTFONT("", 0, font.size + 1, 0, 0, ui::kGivenSize);
    EXPECT_EQ(ui::default_font.size, font.size + 1);
    WD_SETDEFAULTFONT("", 0, font.size, 0, 0, ui::kGivenSize);
  };
  auto host = [&] { desk.host_code(try_every_window); };

  struct Outer {
    const char* function;
    std::function<void()> script;
    std::function<void()> call;
  };
  const Outer outers[] = {
      {"WD_LOGINOPT",
       [&] { user.in("User Login").type("Login", "sue").type("Password", "Sue-pw").press("OK"); },
       [] { EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll); }},
      {"WD_CHANGELOGIN",
       [&] {
         user.in(kSwitchWindow).type("Login", "sue").type("Password", "wrong").press("OK");
         user.answer("Security", ui::kButtonOk);
         user.in(kSwitchWindow).close();
       },
       [] { WD_CHANGELOGIN(kPayroll); }},
      {"WD_CHANGEPASSWORD", [&] { user.in(kPasswordWindow).press("Cancel"); }, [] { WD_CHANGEPASSWORD(kPayroll); }},
      {"WD_LOCKSCREEN", [&] { user.in(kLockWindow).type("Password", "Sue-pw").press("OK"); },
       [] { WD_LOCKSCREEN(kPayroll); }},
      {"WD_OPERATORBROWSE", [&] { user.in(kBrowse).press("Close"); }, [] { WD_OPERATORBROWSE(kPayroll); }},
      {"WD_SETACCESS", [&] { user.in(kSetAccess).press("Ok"); },
       [] { WD_SETACCESS(kPayroll, "ORDERS", -1, "Add", -1); }},
      {"WD_SETDEFAULTFONT", [] {}, [] { WD_SETDEFAULTFONT("", 0, 0, 0, 0, 0); }},
  };
  user.between(host);
  desk.during_font_dialog = host;
  for (const Outer& outer : outers) {
    SCOPED_TRACE(std::string("inside ") + outer.function);
    const int tries_before = tries;
    const size_t windows_before = user.windows_seen().size();
    const int dialogs_before = desk.font_dialogs;
    outer.script();
    testing::internal::CaptureStderr();
    outer.call();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(user.done()) << "the window did not go as scripted";
    EXPECT_TRUE(user.windows_seen().size() > windows_before || desk.font_dialogs > dialogs_before)
        << "the outer window was shown";
    const int inside = tries - tries_before;
    EXPECT_GT(inside, 0);
    for (const Refusable& r : refusable_calls())
      EXPECT_EQ(count_of(err, refusal_line(r.function)), static_cast<size_t>(inside)) << r.function << "\n" << err;
    EXPECT_EQ(count_of(err, "failed"), 0u) << err;
  }
  user.between(nullptr);
  desk.during_font_dialog = nullptr;
  EXPECT_TRUE(desk.host_boxes.empty());

  // With every window closed, the same calls show their windows again.
  enum class Shows { Window, FontDialog, Questions };
  struct Again {
    const char* function;
    std::function<void()> script;
    std::function<void()> call;
    Shows shows;
    const char* window = nullptr;
  };
  const Again again[] = {
      {"WD_CHANGELOGIN", [&] { user.in(kSwitchWindow).close(); }, [] { WD_CHANGELOGIN(kPayroll); },
       Shows::Window, kSwitchWindow},
      {"WD_CHANGEPASSWORD", [&] { user.in(kPasswordWindow).press("Cancel"); }, [] { WD_CHANGEPASSWORD(kPayroll); },
       Shows::Window, kPasswordWindow},
      {"WD_LOCKSCREEN", [&] { user.in(kLockWindow).type("Password", "Sue-pw").press("OK"); },
       [] { WD_LOCKSCREEN(kPayroll); }, Shows::Window, kLockWindow},
      {"WD_OPERATORBROWSE", [&] { user.in(kBrowse).press("Close"); }, [] { WD_OPERATORBROWSE(kPayroll); },
       Shows::Window, kBrowse},
      {"WD_SETACCESS", [&] { user.in(kSetAccess).press("Ok"); },
       [] { WD_SETACCESS(kPayroll, "ORDERS", -1, "Add", -1); }, Shows::Window, kSetAccess},
      {"WD_SETDEFAULTFONT", [] {}, [] { WD_SETDEFAULTFONT("", 0, 0, 0, 0, 0); }, Shows::FontDialog},
      {"WD_LOGINOPT", [&] { user.in("User Login").type("Login", "sue").type("Password", "Sue-pw").press("OK"); },
       [] { EXPECT_EQ(WD_LOGINOPT("PAYROLL", -1, 0), kPayroll); }, Shows::Window, "User Login"},
      // Nobody may use the application "0" yet: the login asks twice for a first user.
      {"WD_LOGIN", [&] { user.answer("Security", ui::kButtonNo).answer("Security", ui::kButtonNo); },
       [] { EXPECT_EQ(WD_LOGIN("", -1), 0); }, Shows::Questions},
  };
  testing::internal::CaptureStderr();
  for (const Again& a : again) {
    SCOPED_TRACE(std::string("afterwards ") + a.function);
    const size_t windows_before = user.windows_seen().size();
    const int dialogs_before = desk.font_dialogs;
    const size_t boxes_before = ui.boxes().size();
    a.script();
    a.call();
    EXPECT_TRUE(user.done()) << "the window did not go as scripted";
    switch (a.shows) {
      case Shows::Window:
        ASSERT_EQ(user.windows_seen().size(), windows_before + 1);
        EXPECT_EQ(user.windows_seen().back(), a.window);
        break;
      case Shows::FontDialog:
        EXPECT_EQ(desk.font_dialogs, dialogs_before + 1);
        EXPECT_EQ(ui::default_font, (ui::Font{"Courier", 14, 0, 0}));
        break;
      case Shows::Questions:
        EXPECT_EQ(ui.boxes().size(), boxes_before + 2);
        break;
    }
  }
  EXPECT_EQ(WD_LOGOUT(kPayroll), 0);
  EXPECT_EQ(WD_CURRENTLEVEL(kPayroll), kNoAccess) << "the logout removed the session";
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Warden:"), std::string::npos) << err;
}

// ---------------------------------------------------------------- failures inside a window

TEST_F(Reentry, AFailureInsideAWindowStopsAtTheBoundaryAndLeavesNoCallRunning) {
  logs_in("ann", "Ann-pw");
  int waits = 0;
  user.between([&] {
    if (++waits == 3) throw std::runtime_error("the host's status bar broke");
  });
  user.in(kPasswordWindow).type("Old password", "Ann-pw");
  user.in(kPasswordWindow).type("New password", "Fresh-pw").type("New password again", "Fresh-pw");
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(WD_CHANGEPASSWORD(kPayroll));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warden: WD_CHANGEPASSWORD failed: the host's status bar broke\n");
  EXPECT_EQ(waits, 3);
  EXPECT_TRUE(ui.open_windows().empty());
  const FileImage after = image();
  EXPECT_TRUE(verify_password("Ann-pw", stored(after, ann).password, false)) << "the password is unchanged";
  EXPECT_EQ(other_station_writes(ward_db(), "UPDATE ope SET number = number"), "");

  // Nothing is left running: the next window comes, and stores the password.
  user.between(nullptr);
  user.in(kPasswordWindow).type("Old password", "Ann-pw");
  user.in(kPasswordWindow).type("New password", "Fresh-pw").type("New password again", "Fresh-pw");
  user.in(kPasswordWindow).press("OK");
  testing::internal::CaptureStderr();
  WD_CHANGEPASSWORD(kPayroll);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(verify_password("Fresh-pw", stored(image(), ann).password, false));
}

TEST_F(Reentry, AHostFailureAfterAFailedWriteKeepsNothingOfTheChangeAndNoTransactionOpen) {
  logs_in("sue", "Sue-pw");
  // The level cannot be written, so the change is not saved: the form says
  // so as soon as its transaction has ended (no box waits inside one), and
  // the host's handler fails right then.
  test::refuse_writes(ward_db(), "refuse", "access", "UPDATE", "no writes");
  user.between([&] {
    if (!ui.boxes().empty()) throw std::runtime_error("the host's handler broke");
  });
  user.in(kBrowse).send(typed('I'));
  user.in(kBrowse).press("Change");
  user.in(kForm).press("Operator");
  user.in(kForm).press("OK");
  const FileImage before = image();
  testing::internal::CaptureStderr();
  EXPECT_NO_THROW(WD_OPERATORBROWSE(kPayroll));
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(err, "Warden: WD_OPERATORBROWSE failed: the host's handler broke\n");
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].caption, "Update Operation Error");
  EXPECT_NE(ui.boxes()[0].text.find("An error (no writes"), std::string::npos) << ui.boxes()[0].text;
  EXPECT_TRUE(ui.open_windows().empty());
  EXPECT_EQ(other_station_writes(ward_db(), "UPDATE ope SET number = number"), "")
      << "another station can write: no transaction was left open";
  EXPECT_EQ(image().access.at({kPayroll, ivy, kLevelHash}), kInquirer);
  EXPECT_EQ(differences(before, image()), "") << "nothing of the change was kept";

  // The same change goes through once the file takes writes again.
  test::drop_refusal(ward_db(), "refuse", "access");
  user.between(nullptr);
  user.in(kBrowse).send(typed('I'));
  user.in(kBrowse).press("Change");
  user.in(kForm).press("Operator");
  user.in(kForm).press("OK");
  user.in(kBrowse).press("Close");
  testing::internal::CaptureStderr();
  WD_OPERATORBROWSE(kPayroll);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(image().access.at({kPayroll, ivy, kLevelHash}), kOperator);
  EXPECT_EQ(other_station_writes(ward_db(), "UPDATE access SET access = access WHERE hashnumber = -10"), "");
}

TEST_F(Reentry, AHaltIsLetThroughAndLeavesNoCallRunning) {
  logs_in("ann", "Ann-pw");
  user.between([] { throw ui::Halted{"the host ends here"}; });
  testing::internal::CaptureStderr();
  EXPECT_THROW(WD_CHANGEPASSWORD(kPayroll), ui::Halted);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(ui.open_windows().empty());

  user.between(nullptr);
  user.in(kPasswordWindow).press("Cancel");
  WD_CHANGEPASSWORD(kPayroll);
  EXPECT_EQ(user.windows_seen().back(), kPasswordWindow) << "the next window call is not refused";
  EXPECT_EQ(WD_LOGOUT(kPayroll), 0);
}

}  // namespace
}  // namespace warden
