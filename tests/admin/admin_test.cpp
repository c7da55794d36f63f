// warden-admin run as the administrator runs it: a real process on a real
// data file in a temporary folder, found through the Warden.Ini of its
// working directory or named with --folder. What it wrote is read back
// straight from the file, and a password it set is used at the real login.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "support/drivers.h"
#include "access/audit.h"
#include "common/text.h"
#include "login/login.h"
#include "session/operator_lookup.h"
#include "session/registration.h"
#include "session/sessions.h"
#include "store/passwords.h"
#include "store/record_store.h"
#include "store/key_check.h"
#include "store/settings.h"
#include "store/security_tables.h"
#include "support/fixture.h"
#include "support/listener.h"
#include "support/lock_holder.h"
#include "support/people.h"
#include "support/process.h"
#include "support/tamper.h"
#include "users/operator_writes.h"
#include "warden/warden.hpp"

namespace warden {
namespace {

constexpr int16_t kPayroll = 1;  // the first application registered in a new file

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::string field;
  std::istringstream in(line);
  while (std::getline(in, field, separator)) fields.push_back(field);
  if (!line.empty() && line.back() == separator) fields.emplace_back();
  return fields;
}

// A flat JSON object of strings and integers, as one line of --format jsonl.
std::map<std::string, std::string> parse_json_object(const std::string& line) {
  std::map<std::string, std::string> object;
  size_t at = 0;
  const auto expect = [&](char c) {
    if (at >= line.size() || line[at] != c) throw std::runtime_error("expected " + std::string(1, c) + " at " +
                                                                   std::to_string(at) + " in " + line);
    ++at;
  };
  const auto string = [&] {
    expect('"');
    std::string out;
    while (at < line.size() && line[at] != '"') {
      if (line[at] == '\\') {
        ++at;
        if (line.at(at) == 'u') {
          const int c = std::stoi(line.substr(at + 1, 4), nullptr, 16);
          if (c < 0x80) {
            out += static_cast<char>(c);
          } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | c >> 6);
            out += static_cast<char>(0x80 | (c & 0x3F));
          } else {
            out += static_cast<char>(0xE0 | c >> 12);
            out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
          }
          at += 4;
        } else {
          out += line[at];
        }
      } else {
        out += line[at];
      }
      ++at;
    }
    expect('"');
    return out;
  };
  expect('{');
  while (true) {
    const std::string key = string();
    expect(':');
    if (line.at(at) == '"') {
      object[key] = string();
    } else {
      const size_t end = line.find_first_of(",}", at);
      object[key] = line.substr(at, end - at);
      at = end;
    }
    if (line.at(at) == '}') break;
    expect(',');
  }
  EXPECT_EQ(at + 1, line.size()) << "one object per line";
  return object;
}

// Whether `text` is well-formed UTF-8 (no overlong form, no surrogate,
// nothing past U+10FFFF), checked here apart from the code under test.
bool valid_utf8(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const auto follows = [&](size_t n) {
      if (at + n > text.size()) return false;
      for (size_t i = 1; i < n; ++i)
        if ((b(i) & 0xC0) != 0x80) return false;
      return true;
    };
    if (b(0) < 0x80) {
      at += 1;
    } else if (b(0) >= 0xC2 && b(0) <= 0xDF && follows(2)) {
      at += 2;
    } else if (b(0) >= 0xE0 && b(0) <= 0xEF && follows(3) && !(b(0) == 0xE0 && b(1) < 0xA0) &&
               !(b(0) == 0xED && b(1) >= 0xA0)) {
      at += 3;
    } else if (b(0) >= 0xF0 && b(0) <= 0xF4 && follows(4) && !(b(0) == 0xF0 && b(1) < 0x90) &&
               !(b(0) == 0xF4 && b(1) >= 0x90)) {
      at += 4;
    } else {
      return false;
    }
  }
  return true;
}

// Whether `text` holds a control character: C0, DEL or C1 (as UTF-8).
bool holds_control_character(const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
        static_cast<unsigned char>(text[i + 1]) <= 0x9F)
      return true;
  }
  return false;
}

std::string os_user() {
  const passwd* entry = getpwuid(getuid());
  return entry ? entry->pw_name : "";
}

size_t occurrences(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// warden-admin with a terminal for its standard input and error, as an
// administrator types at it: each line of `typed` is typed once its prompt
// has shown. What the terminal showed, and the exit status.
struct TerminalRun {
  int status = -1;
  std::string screen;
};

TerminalRun run_at_terminal(const std::vector<std::string>& args, const std::string& folder,
                            const std::map<std::string, std::string>& env, const std::vector<std::string>& typed) {
  TerminalRun run;
  int master = -1, slave = -1;
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  std::vector<char*> argv{const_cast<char*>(WARDEN_ADMIN_PATH)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    setsid();
    ioctl(slave, TIOCSCTTY, 0);
    dup2(slave, 0);
    dup2(slave, 1);
    dup2(slave, 2);
    close(master);
    close(slave);
    if (chdir(folder.c_str()) != 0) _exit(127);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(argv[0], argv.data());
    _exit(127);
  }
  close(slave);
  size_t answered = 0;
  for (;;) {
    // Only so a program that stops asking cannot hang the test.
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 60000) <= 0) break;
    char buffer[256];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;  // the program closed the terminal
    run.screen.append(buffer, static_cast<size_t>(n));
    const size_t prompts = occurrences(run.screen, "password: ") + occurrences(run.screen, "again: ");
    while (answered < prompts && answered < typed.size()) {
      const std::string line = typed[answered++] + "\n";
      if (write(master, line.data(), line.size()) != static_cast<ssize_t>(line.size())) break;
    }
  }
  int status = 0;
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status)) run.status = WEXITSTATUS(status);
  close(master);
  return run;
}

// Every record of the five tables of `folder`'s data on `place`, with its
// record number, field by field; a missing table shows as such.
std::string table_dump(const store::Place& place, const std::string& folder) {
  std::ostringstream out;
  for (const store::TableDef* def : {&kOperatorsTable, &kAccessTable, &kNamesTable, &kLogTable, &kKeyCheckTable}) {
    out << def->name << ":";
    store::Table* table = nullptr;
    if (const int32_t code = store::open_at(table, *def, folder + "/Ward\\!" + def->name, place); code != 0) {
      out << " not there (" << code << ")\n";
      continue;
    }
    std::vector<unsigned char> record(def->record_size);
    int32_t code = store::set_start(table, store::kPhysicalOrder);
    while (code == 0 && (code = store::next(table, record.data())) == 0) {
      out << "\n  " << store::record_number(table);
      for (int i = 0; i < def->field_count; ++i) {
        const store::FieldDef& f = def->fields[i];
        const unsigned char* at = record.data() + f.offset;
        if (f.type == store::FieldType::Text) {
          out << " [" << std::string(reinterpret_cast<const char*>(at), f.width) << "]";
        } else if (f.type == store::FieldType::Short) {
          int16_t v;
          std::memcpy(&v, at, sizeof v);
          out << " " << v;
        } else {
          int32_t v;
          std::memcpy(&v, at, sizeof v);
          out << " " << v;
        }
      }
    }
    out << (code == store::kRecordNotAvailable ? "\n" : "\n  read failed " + std::to_string(code) + "\n");
    store::close(table);
  }
  return out.str();
}

class Admin : public test::WardenTest {
 protected:
  void SetUp() override {
    WardenTest::SetUp();
    create_security_file();
  }

  // The environment of every run: the system folders in the test's folder,
  // and no sudo unless a test says so.
  std::map<std::string, std::string> environment(const std::map<std::string, std::string>& extra = {}) const {
    std::map<std::string, std::string> env = {{"WARDEN_SYSCONFDIR", temp.path() + "/etc"},
                                              {"WARDEN_SYSDATADIR", temp.path() + "/sysdata"},
                                              {"SUDO_USER", ""}};
    for (const auto& [name, value] : extra) env[name] = value;
    return env;
  }

  test::ProcessResult admin(const std::vector<std::string>& args,
                            const std::optional<std::string>& input = std::nullopt,
                            const std::string& folder = {},
                            const std::map<std::string, std::string>& env = {}) {
    return test::run_program(WARDEN_ADMIN_PATH, args, folder.empty() ? work : folder, input, environment(env));
  }

  // The command run by `launcher` (a program and its arguments before
  // warden-admin's path and `args`), as a shell or setpriv starts it.
  test::ProcessResult admin_through(std::vector<std::string> launcher, const std::vector<std::string>& args) {
    const std::string program = launcher.front();
    launcher.erase(launcher.begin());
    launcher.push_back(WARDEN_ADMIN_PATH);
    launcher.insert(launcher.end(), args.begin(), args.end());
    return test::run_program(program, launcher, work, std::nullopt, environment());
  }

  // Runs a command that must succeed.
  test::ProcessResult ok(const std::vector<std::string>& args,
                         const std::optional<std::string>& input = std::nullopt) {
    test::ProcessResult result = admin(args, input);
    EXPECT_EQ(result.status, 0) << args[0] << ": " << result.err;
    return result;
  }

  // Registers applications in a new file in this order, as logins would.
  void register_applications(std::initializer_list<const char*> names) {
    set_file_names();
    for (const char* name : names) EXPECT_GT(register_application(name), 0) << name;
    test::reset_library_state();
  }

  // Ann Supervisor and Bob Operator in PAYROLL, with passwords.
  void ann_and_bob() {
    register_applications({"PAYROLL"});
    ann = test::add_user(data, "ANN", "Ann", "Archer", "S3cret");
    bob = test::add_user(data, "bob", "Bob", "Baker", "hunter2");
    test::set_access(data, kPayroll, ann, kLevelHash, kSupervisor);
    test::set_access(data, kPayroll, bob, kLevelHash, kOperator);
  }

  // The data gone: the file, or the schema on the server.
  void remove_data() {
    test::reset_library_state();
    if (test::on_postgresql())
      EXPECT_EQ(test::server_sql("DROP SCHEMA IF EXISTS ward CASCADE"), "");
    else
      std::filesystem::remove(ward_db());
  }

  // A file as new again, for a table of cases.
  void fresh_file() {
    remove_data();
    create_security_file();
  }

  // Everything stored, to compare before and after: the file's bytes, or on
  // the server every record of every table with its number.
  std::string stored_state() {
    if (!test::on_postgresql()) return test::read_file(ward_db());
    return table_dump(store::Place{store::DriverKind::PostgreSQL, test::test_connection()}, data);
  }

  // Where the messages say the data is.
  std::string data_text() const {
    return test::on_postgresql() ? "schema ward on the server \"" + test::test_connection() + "\""
                                 : "data file " + ward_db();
  }

  std::optional<OperatorRecord> user_named(const std::string& login) {
    for (const OperatorRecord& record : test::all_operators(data))
      if (upper(plain_login(record)) == upper(login)) return record;
    return std::nullopt;
  }

  int16_t ann = 0, bob = 0;
};

TEST_F(Admin, HelpAndExitStatuses) {
  const auto help = admin({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: warden-admin [--folder DIR] COMMAND", 0), 0u) << help.out;
  for (const char* command : {"apps", "users", "add-user", "set-level", "set-workgroup", "reset-password",
                              "delete-user", "audit", "check", "rebuild-keys", "copy"})
    EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
}

// Help is an option where an option stands: as an option's value, or
// after "--" (which ends the options), "-h" and "--help" are that value or
// argument like any other, and the command does what the line says.
TEST_F(Admin, HelpOnlyWhereAnOptionStands) {
  const std::string before = stored_state();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"-h"}, {"users", "--help"}, {"add-user", "-h"}, {"--folder", data, "--help"}}) {
    SCOPED_TRACE(args.back());
    const auto result = admin(args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind("Usage: warden-admin", 0), 0u) << result.out;
  }
  EXPECT_EQ(stored_state(), before);

  struct Case {
    std::vector<std::string> args;
    const char* login;
    const char* first;
    const char* surname;
  };
  const Case added[] = {
      {{"add-user", "h1", "--first", "-h", "--surname", "S"}, "h1", "-h", "S"},
      {{"add-user", "h2", "--first", "F", "--surname", "--help"}, "h2", "F", "--help"},
      {{"add-user", "--first", "F", "--surname", "S3", "--", "-h"}, "-h", "F", "S3"},
  };
  for (const Case& c : added) {
    SCOPED_TRACE(c.login);
    const auto result = admin(c.args);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out.rfind(std::string("added ") + c.login + " as user ", 0), 0u) << result.out;
    const std::optional<OperatorRecord> user = user_named(c.login);
    ASSERT_TRUE(user) << "the user was added";
    EXPECT_EQ(clip(field_text(user->firstname)), c.first);
    EXPECT_EQ(clip(field_text(user->surname)), c.surname);
  }
  const auto after_end = admin({"delete-user", "--", "--help"});
  EXPECT_EQ(after_end.status, 1);
  EXPECT_EQ(after_end.err, "warden-admin: no user has the login --help\n");
  const auto argument = admin({"apps", "--", "-h"});
  EXPECT_EQ(argument.status, 2);
  EXPECT_NE(argument.err.find("apps takes no arguments"), std::string::npos) << argument.err;
}

// --version says what WdInit's --version says, under its own name.
TEST_F(Admin, VersionAsWdInitSaysIt) {
  const auto wdinit = test::run_program(WARDEN_UTILITY_PATH, {"--version"}, work, std::nullopt, environment());
  ASSERT_EQ(wdinit.status, 0);
  const size_t after_name = wdinit.out.find(" (Warden) ");
  ASSERT_NE(after_name, std::string::npos) << wdinit.out;
  const auto version = admin({"--version"});
  EXPECT_EQ(version.status, 0) << version.err;
  EXPECT_EQ(version.out, "warden-admin" + wdinit.out.substr(after_name));
  EXPECT_EQ(version.err, "");
}

// Each usage error: status 2, the reason and the hint on stderr, nothing
// on stdout, and the file exactly as it was.
TEST_F(Admin, UsageErrorsGiveStatusTwoAndChangeNothing) {
  ann_and_bob();
  ok({"set-workgroup", "ann", "--app", "PAYROLL", "1"});  // the store key check is made
  const std::string before = stored_state();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{}, "no command given"},
      {{"frob"}, "unknown command 'frob'"},
      {{"apps", "extra"}, "apps takes no arguments"},
      {{"users", "--bogus", "x"}, "unknown option '--bogus' for users"},
      {{"users", "--app"}, "option '--app' needs a value"},
      {{"--folder"}, "option '--folder' needs a value"},
      {{"apps", "--folder", "x"}, "unknown option '--folder' for apps"},
      {{"add-user"}, "add-user takes the arguments LOGIN"},
      {{"add-user", "carl", "--first", "Carl"}, "add-user needs --surname"},
      {{"add-user", "carl", "--first", "Carl", "--first", "C", "--surname", "Cole"}, "'--first' given twice"},
      {{"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--level", "operator"}, "give --app"},
      {{"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--app", "PAYROLL", "--level", "boss"},
       "level 'boss'"},
      {{"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--app", "PAYROLL", "--workgroup", "12a"},
       "workgroup '12a'"},
      {{"add-user", "carlcarlc", "--first", "Carl", "--surname", "Cole"}, "the login is too long"},
      {{"add-user", "carl", "--first", "Carl", "--surname", std::string(21, 's')}, "the surname is too long"},
      {{"add-user", "carl", "--first", " ", "--surname", "Cole"}, "the first name cannot be blank"},
      {{"set-level", "bob", "chief", "--app", "PAYROLL"}, "level 'chief'"},
      {{"set-level", "bob", "operator"}, "set-level needs --app"},
      {{"set-workgroup", "bob", "--app", "PAYROLL", "1234567"}, "workgroup '1234567'"},
      {{"reset-password"}, "reset-password takes the arguments LOGIN"},
      {{"delete-user", "ann", "bob"}, "delete-user takes the arguments LOGIN"},
      {{"audit", "--format", "xml"}, "format 'xml'"},
      {{"audit", "--from", "2026-13-01"}, "date '2026-13-01'"},
      {{"audit", "--to", "20250229"}, "date '20250229'"},
      {{"audit", "--from", "2026/01/01"}, "date '2026/01/01'"},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const std::string& a : c.args) shown += a + ' ';
    SCOPED_TRACE(shown);
    const auto result = admin(c.args);
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("Try 'warden-admin --help'."), std::string::npos);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(stored_state(), before);
  }
}

TEST_F(Admin, AppsListsTheRegisteredApplications) {
  register_applications({"Payroll", "Bäckerei"});
  const auto result = ok({"apps"});
  EXPECT_EQ(result.out, "number\tname\n1\tPAYROLL\n2\tBÄCKEREI\n");
  EXPECT_EQ(result.err, "");
}

TEST_F(Admin, FindsTheFileThroughFolderOrTheSystemsIni) {
  register_applications({"PAYROLL"});
  std::filesystem::remove(work + "/Warden.Ini");
  const std::string elsewhere = temp.path() + "/elsewhere";
  std::filesystem::create_directories(elsewhere);
  // No Warden.Ini anywhere: the system data folder, which has no file.
  auto result = admin({"apps"}, std::nullopt, elsewhere);
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("there is no data file " + temp.path() + "/sysdata/Ward.db"), std::string::npos)
      << result.err;
  // The driver still comes from a Warden.Ini; only the folder is given.
  test::write_file(elsewhere + "/Warden.Ini", "[Warden]\n" + test::driver_ini_lines());
  result = admin({"--folder", data, "apps"}, std::nullopt, elsewhere);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "number\tname\n1\tPAYROLL\n");
  // A relative --folder is taken from the working directory.
  result = admin({"--folder=../data", "apps"}, std::nullopt, elsewhere);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "number\tname\n1\tPAYROLL\n");
  std::filesystem::create_directories(temp.path() + "/etc");
  test::write_file(temp.path() + "/etc/Warden.Ini", "[Warden]\npath=" + data + "\n" + test::driver_ini_lines());
  result = admin({"apps"}, std::nullopt, elsewhere);
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "number\tname\n1\tPAYROLL\n");
}

TEST_F(Admin, UsersListsEveryUserAndWithAnApplicationTheirLevelAndWorkgroup) {
  ann_and_bob();
  register_applications({"PAYROLL", "STOCK"});
  test::set_access(data, kPayroll, ann, kWorkgroupHash, 12);
  auto result = ok({"users"});
  EXPECT_EQ(result.out, "number\tlogin\tfirst\tsurname\n1\tANN\tAnn\tArcher\n2\tbob\tBob\tBaker\n");
  result = ok({"users", "--app", "payroll"});
  EXPECT_EQ(result.out,
            "number\tlogin\tfirst\tsurname\tlevel\tworkgroup\n"
            "1\tANN\tAnn\tArcher\tSupervisor\t12\n"
            "2\tbob\tBob\tBaker\tOperator\t-\n");
  // Listing writes nothing: records not made yet show as "-".
  const auto access_before = test::all_access(data).size();
  result = ok({"users", "--app", "STOCK"});
  EXPECT_EQ(result.out, "number\tlogin\tfirst\tsurname\tlevel\tworkgroup\n1\tANN\tAnn\tArcher\t-\t-\n2\tbob\tBob\tBaker\t-\t-\n");
  EXPECT_EQ(test::all_access(data).size(), access_before);

  const std::string before = stored_state();
  result = admin({"users", "--app", "NOSUCH"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "warden-admin: no application named NOSUCH is registered\n");
  EXPECT_EQ(stored_state(), before) << "listing registers nothing";
}

// The form's records: the user with his number and his login as first
// password, and in the application his level, initial access All Access
// and workgroup. The first user of an application is its Supervisor.
TEST_F(Admin, AddUserWritesWhatTheUserFormWrites) {
  auto result = ok({"add-user", "ann", "--first", "Ann", "--surname", "Archer", "--app", "Payroll"});
  EXPECT_EQ(result.out, "added ann as user 1; his first password is his login\n");
  ok({"add-user", "bob", "--first", "Bob", "--surname", "Baker", "--app", "PAYROLL", "--level", "inquirer",
      "--workgroup", "-7"});
  const size_t access_records = test::all_access(data).size();
  ok({"add-user", "carl", "--first", "Carl", "--surname", "Cole"});
  EXPECT_EQ(test::all_access(data).size(), access_records) << "no application, no access records";
  ok({"add-user", "dora", "--first", "Dora", "--surname", "Dunn", "--app", "PAYROLL"});

  const auto names = test::all_names(data);
  ASSERT_EQ(names.size(), 1u) << "the new application was registered once";
  EXPECT_EQ(names[0].appnumber, kPayroll);
  struct Expected {
    const char* login;
    int16_t number;
    std::optional<int32_t> level, initial, workgroup;
  };
  const Expected expected[] = {
      {"ann", 1, kSupervisor, kSupervisor, 0},
      {"bob", 2, kInquirer, kSupervisor, -7},
      // The count of PAYROLL's users for dora made carl's level record, as the form's count does.
      {"carl", 3, kNoAccess, std::nullopt, std::nullopt},
      {"dora", 4, kOperator, kSupervisor, 0},  // the form's preset once a Supervisor exists
  };
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.login);
    const std::optional<OperatorRecord> user = user_named(e.login);
    ASSERT_TRUE(user);
    EXPECT_EQ(plain_login(*user), e.login);
    EXPECT_EQ(user->number, e.number);
    EXPECT_TRUE(verify_password(e.login, user->password, false)) << "the first password is the login";
    EXPECT_EQ(test::stored_access(data, kPayroll, e.number, kLevelHash), e.level);
    EXPECT_EQ(test::stored_access(data, kPayroll, e.number, kInitialAccessHash), e.initial);
    EXPECT_EQ(test::stored_access(data, kPayroll, e.number, kWorkgroupHash), e.workgroup);
  }
}

TEST_F(Admin, AddUserRefusalsWriteNothing) {
  ok({"add-user", "ann", "--first", "Ann", "--surname", "Archer", "--app", "PAYROLL"});
  register_applications({"PAYROLL", "STOCK"});
  const std::string before = stored_state();
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"add-user", "ANN", "--first", "Anne", "--surname", "Other"}, "a user with the login ANN exists already"},
      {{"add-user", "ann2", "--first", "Ann", "--surname", "Archer"}, "the user ann2 was not added"},
      {{"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--app", "STOCK", "--level", "operator"},
       "STOCK has no Supervisor yet: its first user must be one"},
      {{"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--app", "NEWAPP", "--level", "none"},
       "NEWAPP has no Supervisor yet"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto result = admin(c.args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(stored_state(), before) << "not even the new application's name";
  }
}

// Record numbers past what a user number holds (they are never handed out
// again): add-user gives the lowest number no user has and no deleted
// user's access records carry, and the Supervisor stays one. With every
// number taken the add is refused and nothing is written.
TEST_F(Admin, AddUserNeverHandsOutANumberInUse) {
  ann_and_bob();
  test::set_access(data, kPayroll, 3, 5, 255);  // a user deleted long ago
  test::skip_user_record_numbers(data, 65536);
  auto result = ok({"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--app", "PAYROLL", "--level",
                    "inquirer"});
  EXPECT_EQ(result.out, "added carl as user 4; his first password is his login\n");
  ASSERT_TRUE(user_named("carl"));
  EXPECT_EQ(user_named("carl")->number, 4);
  EXPECT_EQ(test::stored_access(data, kPayroll, ann, kLevelHash), kSupervisor);
  EXPECT_EQ(test::stored_access(data, kPayroll, 4, kLevelHash), kInquirer);
  EXPECT_EQ(test::stored_access(data, kPayroll, 4, 5), std::nullopt);

  test::leave_deleted_users_access(data, 9, 5, kLargestUserNumber);
  const std::string before = stored_state();
  result = admin({"add-user", "dora", "--first", "Dora", "--surname", "Dunn", "--app", "PAYROLL"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("the user dora was not added; nothing was changed: no user number is left"),
            std::string::npos)
      << result.err;
  EXPECT_TRUE(stored_state() == before) << "nothing written";
}

// A write of the new user that fails (his record, his access records)
// keeps nothing of him, and says why in the store's words.
TEST_F(Admin, AddUserThatCannotBeWrittenWholeWritesNothing) {
  ann_and_bob();
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "1"});  // the store key check is made
  for (const char* table : {"access", "ope"}) {
    SCOPED_TRACE(table);
    test::refuse_writes(ward_db(), "full_disk", table, "INSERT", "disk full");
    const std::string before = stored_state();
    const auto result = admin({"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--app", "PAYROLL"});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find("the user carl was not added; nothing was changed: " + test::disk_full_text()),
              std::string::npos)
        << result.err;
    EXPECT_EQ(stored_state(), before);
    test::drop_refusal(ward_db(), "full_disk", table);
    EXPECT_FALSE(user_named("carl"));
  }
}

// A login or name must be text: a control character would split the
// listings' rows and columns or reach the terminal, and bytes that are not
// UTF-8 make no text. A usage error that says which and where, and writes
// nothing; its message shows the character escaped.
TEST_F(Admin, AddUserRefusesControlCharactersAndBytesThatAreNotText) {
  register_applications({"PAYROLL"});
  const std::string before = stored_state();
  struct Case {
    std::string login, first, surname;
    const char* says;
  };
  const Case cases[] = {
      {"a\tb", "Ann", "Archer", "the login holds a control character (\\t) at byte 2"},
      {"ann", "Ann\nEve", "Archer", "the first name holds a control character (\\n) at byte 4"},
      {"ann", "Ann", "Arch\x1b[31mer", "the surname holds a control character (\\x1b) at byte 5"},
      {"ann\x7f", "Ann", "Archer", "the login holds a control character (\\x7f) at byte 4"},
      {"ann", "Ann", "A\xc2\x9b" "b", "the surname holds a control character (\\xc2\\x9b) at byte 2"},
      {"\xe9t\xe9", "Ann", "Archer", "the login holds a byte that is not UTF-8 text (\\xe9) at byte 1"},
      {"ann", "Zo\xc3", "Archer", "the first name holds a byte that is not UTF-8 text (\\xc3) at byte 3"},
      {"ann", "Ann", "\xc0\xaf", "the surname holds a byte that is not UTF-8 text (\\xc0) at byte 1"},
      {"ann", "Ann", "x\xed\xa0\x80", "the surname holds a byte that is not UTF-8 text (\\xed) at byte 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto result =
        admin({"add-user", c.login, "--first", c.first, "--surname", c.surname, "--app", "PAYROLL"});
    EXPECT_EQ(result.status, 2) << result.err;
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(valid_utf8(result.err));
    EXPECT_EQ(result.err.find('\x1b'), std::string::npos);
    EXPECT_EQ(stored_state(), before);
  }
  // A new application's name keeps the same rule; the file decides whether
  // it is new, so this is a failure, not a usage error.
  const auto application = admin({"add-user", "ann", "--first", "Ann", "--surname", "Archer", "--app", "PAY\tROLL"});
  EXPECT_EQ(application.status, 1) << application.err;
  EXPECT_NE(application.err.find("the application name PAY\\tROLL holds a control character (\\t) at byte 4"),
            std::string::npos)
      << application.err;
  EXPECT_EQ(stored_state(), before);
  // Text beyond ASCII is text.
  ok({"add-user", "zoë", "--first", "Zoë", "--surname", "Ørsted", "--app", "PAYROLL"});
  ASSERT_TRUE(user_named("zoë"));
  EXPECT_EQ(clip(field_text(user_named("zoë")->surname)), "Ørsted");
}

// What the sqlite3 shell or an older build stored may hold anything: the
// listings show control characters escaped and bytes that are not text as
// U+FFFD, so each record is one row of its columns and no escape reaches
// the terminal; every JSON line is valid UTF-8 and gives the text back.
TEST_F(Admin, ListingsShowStoredControlCharactersAndStrayBytesSafely) {
  register_applications({"PAY\x1b[5mROLL"});
  const int16_t eve = test::add_user(data, "ev\x1bil", "Eve\tX", "Arch\x1b[2Jer\xe9", "pw");
  test::set_access(data, kPayroll, eve, kLevelHash, kSupervisor);
  {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kLogTable, data + "/Ward\\!log"), 0);
    LogRecord record;
    store::clear(kLogTable, &record);
    set_text_field(record.operatorcode, "ev\x1bil");
    record.application = kPayroll;
    record.action = kActionUsed;
    record.date = 20260101;
    record.time = 12000000;
    set_text_field(record.machinename, "ws\r7");
    set_text_field(record.description, "red\x1b[31m\nline caf\xe9, \xc2\x85" "end");
    ASSERT_EQ(store::add(table, &record), 0);
    store::close(table);
  }
  EXPECT_EQ(ok({"apps"}).out, "number\tname\n1\tPAY\\x1b[5MROLL\n");
  EXPECT_EQ(ok({"users"}).out,
            "number\tlogin\tfirst\tsurname\n1\tev\\x1bil\tEve\\tX\tArch\\x1b[2Jer\xEF\xBF\xBD\n");
  const auto listed = lines_of(ok({"users", "--app", "PAY\x1b[5mROLL"}).out);
  ASSERT_EQ(listed.size(), 2u);
  EXPECT_EQ(split(listed[1], '\t').size(), 6u) << listed[1];

  const auto csv = lines_of(ok({"audit"}).out);
  ASSERT_EQ(csv.size(), 2u) << "one entry, one row";
  EXPECT_EQ(csv[1],
            "2026-01-01,12:00:00.00,ev\\x1bil,1,PAY\\x1b[5MROLL,0,5,ws\\r7,"
            "\"red\\x1b[31m\\nline caf\xEF\xBF\xBD, \\xc2\\x85" "end\"");

  const std::string jsonl = ok({"audit", "--format", "jsonl"}).out;
  EXPECT_TRUE(valid_utf8(jsonl));
  const auto json = lines_of(jsonl);
  ASSERT_EQ(json.size(), 1u);
  EXPECT_FALSE(holds_control_character(json[0])) << json[0];
  const auto object = parse_json_object(json[0]);
  EXPECT_EQ(object.at("user"), "ev\x1bil");
  EXPECT_EQ(object.at("application_name"), "PAY\x1b[5MROLL");
  EXPECT_EQ(object.at("machine"), "ws\r7");
  EXPECT_EQ(object.at("description"), "red\x1b[31m\nline caf\xEF\xBF\xBD, \xc2\x85" "end");

  // An argument that names such a user is no text to refuse: it is looked
  // up, and the messages show it escaped.
  const auto missing = admin({"delete-user", "ev\x1b[0mil"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "warden-admin: no user has the login ev\\x1b[0mil\n");
}

// The form's level rules: the last Supervisor of an application whose
// other users have access stays one; the only Supervisor may give up his
// access but not become an Operator or Inquirer.
TEST_F(Admin, SetLevelKeepsTheFormsRules) {
  struct Case {
    const char* name;
    int32_t ann_level, bob_level;  // before; -1: no record
    const char* login;
    const char* level;
    int status;
    int32_t ann_after, bob_after;
  };
  const Case cases[] = {
      {"a second Supervisor", kSupervisor, kOperator, "bob", "supervisor", 0, kSupervisor, kSupervisor},
      {"the last Supervisor demoted", kSupervisor, kOperator, "ann", "operator", 1, kSupervisor, kOperator},
      {"the last Supervisor to none", kSupervisor, kInquirer, "ann", "none", 1, kSupervisor, kInquirer},
      {"one of two Supervisors demoted", kSupervisor, kSupervisor, "ANN", "inquirer", 0, kInquirer, kSupervisor},
      {"the only one, alone, to none", kSupervisor, kNoAccess, "ann", "none", 0, kNoAccess, kNoAccess},
      {"the only one, alone, to operator", kSupervisor, kNoAccess, "ann", "operator", 1, kSupervisor, kNoAccess},
      {"an Operator to none", kSupervisor, kOperator, "bob", "none", 0, kSupervisor, kNoAccess},
      {"nobody Supervisor yet", kNoAccess, kNoAccess, "bob", "operator", 1, kNoAccess, kNoAccess},
      {"the same level again", kSupervisor, kOperator, "ann", "Supervisor", 0, kSupervisor, kOperator},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fresh_file();
    register_applications({"PAYROLL"});
    ann = test::add_person(data, "ANN", "Ann", "Archer");
    bob = test::add_person(data, "bob", "Bob", "Baker");
    test::set_access(data, kPayroll, ann, kLevelHash, c.ann_level);
    test::set_access(data, kPayroll, bob, kLevelHash, c.bob_level);
    const auto result = admin({"set-level", c.login, "--app", "PAYROLL", c.level});
    EXPECT_EQ(result.status, c.status) << result.err;
    EXPECT_EQ(test::stored_access(data, kPayroll, ann, kLevelHash), c.ann_after);
    EXPECT_EQ(test::stored_access(data, kPayroll, bob, kLevelHash), c.bob_after);
    EXPECT_EQ(test::all_log(data).size(), c.status == 0 ? 1u : 0u) << "an entry for a change only";
  }
}

TEST_F(Admin, SetLevelRegistersANewApplicationAsALoginWould) {
  ann_and_bob();
  ok({"set-level", "ann", "--app", "Stock", "supervisor"});
  EXPECT_EQ(ok({"apps"}).out, "number\tname\n1\tPAYROLL\n2\tSTOCK\n");
  EXPECT_EQ(test::stored_access(data, 2, ann, kLevelHash), kSupervisor);
  const auto unknown = admin({"set-level", "nobody", "--app", "OTHER", "operator"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "warden-admin: no user has the login nobody\n");
  EXPECT_EQ(test::all_names(data).size(), 2u) << "OTHER stays unregistered";
}

TEST_F(Admin, SetWorkgroupOfAKnownApplicationOnly) {
  ann_and_bob();
  ok({"set-workgroup", "BOB", "--app", "payroll", "+4711"});
  EXPECT_EQ(test::stored_access(data, kPayroll, bob, kWorkgroupHash), 4711);
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "-999999"});
  EXPECT_EQ(test::stored_access(data, kPayroll, bob, kWorkgroupHash), -999999);
  const auto result = admin({"set-workgroup", "bob", "--app", "STOCK", "3"});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "warden-admin: no application named STOCK is registered\n");
  EXPECT_EQ(test::all_names(data).size(), 1u);
}

// The way back for a Supervisor who cannot log in: the new password, fed
// on standard input, works at the real User Login window; the old no longer.
TEST_F(Admin, ResetPasswordIsTheNewLoginPassword) {
  ann_and_bob();
  ok({"reset-password", "ann"}, "N3w pass word\n");
  set_file_names();
  ASSERT_EQ(register_application("PAYROLL"), kPayroll);
  user.in("User Login").type("Login", "ann").type("Password", "S3cret").press("OK");
  user.answer("Security", ui::kButtonOk);
  user.in("User Login").type("Login", "ann").type("Password", "N3w pass word").press("OK");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  ASSERT_EQ(ui.boxes().size(), 1u);
  EXPECT_EQ(ui.boxes()[0].text, "Invalid Login") << "the old password";
  EXPECT_EQ(clip(warden::current_login(kPayroll)), "ANN");
  EXPECT_EQ(warden::current_level(kPayroll), kSupervisor);
  EXPECT_TRUE(user.done());
}

// At a terminal the password is asked twice and never echoed.
TEST_F(Admin, ResetPasswordAtATerminalAsksTwiceWithoutEcho) {
  ann_and_bob();
  const std::map<std::string, std::string> env = {{"WARDEN_SYSCONFDIR", temp.path() + "/etc"},
                                                  {"WARDEN_SYSDATADIR", temp.path() + "/sysdata"}};
  auto run = run_at_terminal({"reset-password", "ann"}, work, env, {"Typed-0ne", "Typed-0ne"});
  EXPECT_EQ(run.status, 0) << run.screen;
  EXPECT_EQ(occurrences(run.screen, "New password: "), 1u) << run.screen;
  EXPECT_EQ(occurrences(run.screen, "New password again: "), 1u) << run.screen;
  EXPECT_EQ(run.screen.find("Typed-0ne"), std::string::npos) << "echoed: " << run.screen;
  EXPECT_TRUE(verify_password("Typed-0ne", user_named("ann")->password, false));

  run = run_at_terminal({"reset-password", "ann"}, work, env, {"First-try", "Other-try"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.screen.find("warden-admin: the two passwords differ; nothing was changed"), std::string::npos)
      << run.screen;
  EXPECT_TRUE(verify_password("Typed-0ne", user_named("ann")->password, false)) << "the password stays";
  EXPECT_EQ(run.screen.find("try"), std::string::npos) << "echoed: " << run.screen;
}

TEST_F(Admin, ResetPasswordRefusesWhatCannotBeAPassword) {
  ann_and_bob();
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::optional<std::string> input;
    const char* says;
  };
  const Case cases[] = {
      {"no input", {"reset-password", "ann"}, std::nullopt, "no password on standard input"},
      {"a blank line", {"reset-password", "ann"}, "   \n", "a password cannot be blank"},
      {"an empty line", {"reset-password", "ann"}, "\n", "a password cannot be blank"},
      {"an unknown user", {"reset-password", "zed"}, "whatever\n", "no user has the login zed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto result = admin(c.args, c.input);
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_TRUE(verify_password("S3cret", user_named("ann")->password, false)) << "the password stays";
    EXPECT_TRUE(test::all_log(data).empty());
  }
  // A line end of either kind is not part of the password, and nothing secret is printed.
  const auto result = ok({"reset-password", "bob"}, "Tr1cky\r\n");
  EXPECT_TRUE(verify_password("Tr1cky", user_named("bob")->password, false));
  EXPECT_EQ(result.out.find("Tr1cky"), std::string::npos);
  EXPECT_EQ(result.err.find("Tr1cky"), std::string::npos);
}

TEST_F(Admin, DeleteUserKeepsTheLastSupervisorRule) {
  ann_and_bob();
  register_applications({"PAYROLL", "STOCK"});
  test::set_access(data, 2, bob, kLevelHash, kSupervisor);  // bob is STOCK's only Supervisor
  const int16_t carl = test::add_user(data, "carl", "Carl", "Cole", "pw");
  test::set_access(data, 2, carl, kLevelHash, kInquirer);
  ok({"set-workgroup", "ann", "--app", "PAYROLL", "1"});  // the store key check is made
  const std::string before = stored_state();

  for (const char* login : {"ann", "bob"}) {
    SCOPED_TRACE(login);
    const auto refused = admin({"delete-user", login});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("You cannot delete the last supervisor before deleting all the other users"),
              std::string::npos)
        << refused.err;
    EXPECT_EQ(stored_state(), before);
  }
  ok({"delete-user", "carl"});  // STOCK's others gone, bob may go
  ok({"delete-user", "bob"});   // PAYROLL's others gone, ann may go
  ok({"delete-user", "ann"});
  EXPECT_TRUE(test::all_operators(data).empty());
  const auto unknown = admin({"delete-user", "ann"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "warden-admin: no user has the login ann\n");
}

// Every change leaves an entry: the OS user where a login would stand,
// this host, the application concerned, window 0, action 6 (a change of
// rights) and the command's words.
TEST_F(Admin, EveryChangeWritesItsAuditEntry) {
  ann_and_bob();
  struct Case {
    std::vector<std::string> args;
    std::optional<std::string> input;
    int16_t application;
    const char* description;
  };
  const Case cases[] = {
      // The longest login and values still fit the 40 places.
      {{"add-user", "carolina", "--first", "Carol", "--surname", "Cole", "--app", "PAYROLL"}, std::nullopt,
       kPayroll, "warden-admin add-user carolina"},
      {{"set-level", "carolina", "--app", "PAYROLL", "supervisor"}, std::nullopt, kPayroll,
       "warden-admin level carolina Supervisor"},
      {{"set-workgroup", "carolina", "--app", "PAYROLL", "-999999"}, std::nullopt, kPayroll,
       "warden-admin workgroup carolina -999999"},
      {{"reset-password", "ANN"}, "n3w\n", 0, "warden-admin reset-password ANN"},
      {{"delete-user", "carolina"}, std::nullopt, 0, "warden-admin delete-user carolina"},
      {{"rebuild-keys"}, std::nullopt, 0, "warden-admin rebuild-keys"},
  };
  const std::string who(text_prefix(os_user(), kLoginWidth));
  const std::string host(text_prefix(platform::host_name(), kMachineNameWidth));
  size_t entries = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.description);
    ok(c.args, c.input);
    const auto log = test::all_log(data);
    ASSERT_EQ(log.size(), ++entries);
    const LogRecord& entry = log.back();
    EXPECT_EQ(clip(field_text(entry.operatorcode)), who);
    EXPECT_EQ(clip(field_text(entry.machinename)), host);
    EXPECT_EQ(entry.application, c.application);
    EXPECT_EQ(entry.windownumber, 0);
    EXPECT_EQ(entry.action, kActionRightChanged);
    EXPECT_EQ(clip(field_text(entry.description)), c.description);
    EXPECT_EQ(entry.date, platform::today());
  }
  // Reading commands write nothing.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"apps"}, {"users", "--app", "PAYROLL"}, {"audit"}, {"check"}})
    ok(args);
  EXPECT_EQ(test::all_log(data).size(), entries);
}

// Entries of the library's own and the command's, read back in both formats
// and filtered by date, application and user.
TEST_F(Admin, AuditWritesTheTrailAsCsvOrJsonLines) {
  ann_and_bob();
  register_applications({"PAYROLL", "STOCK"});
  {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kLogTable, data + "/Ward\\!log"), 0);
    const struct {
      const char* login;
      int16_t application, window, action;
      int32_t date, time;
      const char* description;
    } entries[] = {
        {"ANN", kPayroll, 7, kActionUsed, 20240229, 13450012, "Orders, \"open\""},
        {"bob", 2, 0, kActionRefused, 20240301, 8000000, "Stock\ttake"},
        {"ANN", 2, 3, kActionRightChanged, 20250101, 23595999, "wd_SetAccess"},
    };
    for (const auto& e : entries) {
      LogRecord record;
      store::clear(kLogTable, &record);
      set_text_field(record.operatorcode, e.login);
      record.application = e.application;
      record.windownumber = e.window;
      record.action = e.action;
      record.date = e.date;
      record.time = e.time;
      set_text_field(record.machinename, "ws-7");
      set_text_field(record.description, e.description);
      ASSERT_EQ(store::add(table, &record), 0);
    }
    store::close(table);
  }
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "5"});

  auto lines = lines_of(ok({"audit"}).out);
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0], "date,time,user,application,application_name,window,action,machine,description");
  EXPECT_EQ(lines[1], "2024-02-29,13:45:00.12,ANN,1,PAYROLL,7,5,ws-7,\"Orders, \"\"open\"\"\"");
  EXPECT_EQ(lines[2], "2024-03-01,08:00:00.00,bob,2,STOCK,0,4,ws-7,Stock\\ttake") << "a tab shown escaped";
  EXPECT_EQ(lines[3], "2025-01-01,23:59:59.99,ANN,2,STOCK,3,6,ws-7,wd_SetAccess");
  const auto last = split(lines[4], ',');
  ASSERT_EQ(last.size(), 9u) << lines[4];
  EXPECT_EQ(last[2], std::string(text_prefix(os_user(), kLoginWidth)));
  EXPECT_EQ(last[3], "1");
  EXPECT_EQ(last[8], "warden-admin workgroup bob 5");

  // Filters: each a list of the expected descriptions' starts.
  struct Filter {
    std::vector<std::string> args;
    std::vector<std::string> dates;
  };
  const Filter filters[] = {
      {{"--from", "2024-03-01"}, {"2024-03-01", "2025-01-01", last[0]}},
      {{"--to", "20240301"}, {"2024-02-29", "2024-03-01"}},
      {{"--from", "20240301", "--to", "2024-03-01"}, {"2024-03-01"}},
      {{"--app", "stock"}, {"2024-03-01", "2025-01-01"}},
      {{"--user", "ann"}, {"2024-02-29", "2025-01-01"}},
      {{"--user", "ANN", "--app", "PAYROLL"}, {"2024-02-29"}},
      {{"--from", "2030-01-01"}, {}},
  };
  for (const Filter& f : filters) {
    std::vector<std::string> args = {"audit"};
    args.insert(args.end(), f.args.begin(), f.args.end());
    SCOPED_TRACE(args[1] + " " + args[2]);
    const auto rows = lines_of(ok(args).out);
    ASSERT_EQ(rows.size(), f.dates.size() + 1);
    for (size_t i = 0; i < f.dates.size(); ++i) EXPECT_EQ(split(rows[i + 1], ',')[0], f.dates[i]);
  }

  lines = lines_of(ok({"audit", "--format", "jsonl"}).out);
  ASSERT_EQ(lines.size(), 4u) << "no header line";
  const auto first = parse_json_object(lines[0]);
  EXPECT_EQ(first, (std::map<std::string, std::string>{{"date", "2024-02-29"},
                                                       {"time", "13:45:00.12"},
                                                       {"user", "ANN"},
                                                       {"application", "1"},
                                                       {"application_name", "PAYROLL"},
                                                       {"window", "7"},
                                                       {"action", "5"},
                                                       {"machine", "ws-7"},
                                                       {"description", "Orders, \"open\""}}));
  EXPECT_EQ(parse_json_object(lines[1]).at("description"), "Stock\ttake");
  EXPECT_EQ(parse_json_object(lines[3]).at("description"), "warden-admin workgroup bob 5");

  const auto unknown = admin({"audit", "--app", "NOSUCH"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "warden-admin: no application named NOSUCH is registered\n");
}

// Standard output on a full disk: every command that prints ends with
// status 1 and the system's words, not with success. A change that was
// made says so.
TEST_F(Admin, AFailedWriteToStandardOutputIsAFailure) {
  ann_and_bob();
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "5"});  // an entry for the audit trail to show
  const std::vector<std::string> full = {"/bin/sh", "-c", "exec \"$0\" \"$@\" >/dev/full"};
  const std::string words = std::string("cannot write to standard output: ") + std::strerror(ENOSPC);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"},
           {"--version"},
           {"apps"},
           {"users"},
           {"users", "--app", "PAYROLL"},
           {"audit", "--format", "csv"},
           {"audit", "--format", "jsonl"},
           {"check"}}) {
    SCOPED_TRACE(args[0] + (args.size() > 1 ? " " + args.back() : std::string()));
    const auto result = admin_through(full, args);
    EXPECT_EQ(result.status, 1) << result.err;
    EXPECT_EQ(result.err, "warden-admin: " + words + "\n");
  }
  const auto added = admin_through(full, {"add-user", "carl", "--first", "Carl", "--surname", "Cole"});
  EXPECT_EQ(added.status, 1);
  EXPECT_EQ(added.err, "warden-admin: the change was made, but " + words + "\n");
  EXPECT_TRUE(user_named("carl"));
}

// The operating system's user is kept whole: behind sudo the entry names
// the caller beside the user it runs as, and where the operator field's 8
// places cannot hold the user the description names him. --user finds an
// entry by either whole name, and the listing's user is the whole name.
TEST_F(Admin, TheAuditTrailKeepsTheWholeOperatingSystemUser) {
  ann_and_bob();
  const std::string me = os_user();
  ASSERT_LE(me.size(), size_t{kLoginWidth}) << "the test runs as a user whose name fits the field";
  auto result = admin({"set-workgroup", "bob", "--app", "PAYROLL", "5"}, std::nullopt, {}, {{"SUDO_USER", "alice"}});
  ASSERT_EQ(result.status, 0) << result.err;
  auto log = test::all_log(data);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(clip(field_text(log[0].operatorcode)), me);
  EXPECT_EQ(clip(field_text(log[0].description)), "workgroup bob 5 (sudo from alice)");
  for (const std::string& who : {me, std::string("alice"), std::string("ALICE")}) {
    const auto rows = lines_of(ok({"audit", "--user", who}).out);
    ASSERT_EQ(rows.size(), 2u) << who;
    EXPECT_EQ(split(rows[1], ',')[2], me);
  }
  EXPECT_EQ(lines_of(ok({"audit", "--user", "alic"}).out).size(), 1u) << "a whole name only";

  // A user the system has no name for is "uid" and his number: 10 places.
  // Run as him, on a file he may write (the server's files belong to its
  // own user, so this part is the data file's).
  if (getuid() != 0) GTEST_SKIP() << "only root can run the command as another user";
  if (test::on_postgresql()) return;
  const std::string uid = "4242424";
  ASSERT_EQ(getpwuid(4242424), nullptr) << "the system knows uid " << uid;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(temp.path()))
    ASSERT_EQ(chown(entry.path().c_str(), 4242424, 4242424), 0) << entry.path();
  ASSERT_EQ(chown(temp.path().c_str(), 4242424, 4242424), 0);
  result = admin_through({"/usr/bin/setpriv", "--reuid=" + uid, "--regid=" + uid, "--clear-groups"},
                         {"add-user", "carl", "--first", "Carl", "--surname", "Cole"});
  ASSERT_EQ(result.status, 0) << result.err;
  log = test::all_log(data);
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(clip(field_text(log[1].operatorcode)), "uid42424") << "the first 8 places, as before";
  EXPECT_EQ(clip(field_text(log[1].description)), "add-user carl (by uid4242424)");
  const auto rows = lines_of(ok({"audit", "--user", "uid4242424"}).out);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(split(rows[1], ',')[2], "uid4242424");
  EXPECT_EQ(split(rows[1], ',')[8], "add-user carl (by uid4242424)");
  EXPECT_EQ(lines_of(ok({"audit", "--user", "uid42424"}).out).size(), 1u) << "not the cut name";
  const auto json = parse_json_object(lines_of(ok({"audit", "--format", "jsonl", "--user", "UID4242424"}).out).at(0));
  EXPECT_EQ(json.at("user"), "uid4242424");
}

// Another station holds the file's write lock: a change waits its busy
// timeout, then fails saying so and leaves the file as it was.
// On the server the other station is this test's own batch, which holds
// the schema's write lock on its own connection.
TEST_F(Admin, ALockHeldElsewhereFailsAChangeAndWritesNothing) {
  test::reset_library_state();
  test::LockHolder station(ward_db());
  ann_and_bob();
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "1"});  // the store key check is made
  test::reset_library_state();
  const std::string before = stored_state();
  test::ProcessResult result;
  if (test::on_postgresql()) {
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    {
      store::Batch held(table);
      ASSERT_TRUE(held.active());
      result = admin({"set-level", "bob", "--app", "PAYROLL", "supervisor"});
    }
    store::close(table);
  } else {
    ASSERT_TRUE(station.hold());
    result = admin({"set-level", "bob", "--app", "PAYROLL", "supervisor"});
    station.release();
  }
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("nothing was changed: the " + data_text() + " is locked by another station"),
            std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find(test::on_postgresql() ? "lock timeout" : "database is locked"), std::string::npos)
      << result.err;
  EXPECT_EQ(stored_state(), before);
  EXPECT_EQ(test::stored_access(data, kPayroll, bob, kLevelHash), kOperator);
}

TEST_F(Admin, CheckReportsASoundFile) {
  ann_and_bob();
  const auto result = ok({"check"});
  const std::string whole =
      test::on_postgresql()
          ? "ok: every index valid in " + data_text() +
                "\nnote: the server's own pages and files are not checked here (the server's tools, such as "
                "amcheck, check them)\n"
          : "ok: integrity check of " + ward_db() + "\n";
  EXPECT_EQ(result.out,
            whole +
            "ok: table ope, its layout and keys (2 records)\n"
            "ok: table access, its layout and keys (2 records)\n"
            "ok: table sna, its layout and keys (1 record)\n"
            "ok: table log, its layout and keys (0 records)\n"
            "ok: the store key (this station's agrees with the " +
                (test::on_postgresql() ? "schema's" : "file's") + ")\n");
}

// Overwritten bytes in the middle of the users' pages: the file is damaged.
TEST_F(Admin, CheckReportsADamagedFile) {
  WARDEN_SQLITE_ONLY("damaged pages are the file's; the server keeps and checks its own");
  ann_and_bob();
  {
    // Many users, so the Operators table takes many pages.
    store::Table* table = nullptr;
    ASSERT_EQ(store::open(table, kOperatorsTable, data + "/Ward\\!ope"), 0);
    for (int i = 0; i < 300; ++i) {
      OperatorRecord record;
      store::clear(kOperatorsTable, &record);
      set_field(record.login, "u" + std::to_string(i));
      set_text_field(record.surname, "Surname" + std::to_string(i));
      record.number = static_cast<int16_t>(10 + i);
      ASSERT_EQ(store::add(table, &record), 0);
    }
    store::close(table);
  }
  test::reset_library_state();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ward_db().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* stmt = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT rootpage FROM sqlite_master WHERE name='ope'", -1, &stmt, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const int root = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA page_size", -1, &stmt, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(stmt), SQLITE_ROW);
  const int page_size = sqlite3_column_int(stmt, 0);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
  {
    // The root page of a table this large points at its other pages.
    std::fstream file(ward_db(), std::ios::in | std::ios::out | std::ios::binary);
    file.seekp(static_cast<std::streamoff>(root - 1) * page_size + 8);
    const std::string garbage(200, '\xee');
    file.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  }
  const std::string damaged = test::read_file(ward_db());
  const auto result = admin({"check"});
  EXPECT_EQ(result.status, 1) << result.out;
  const auto reported = lines_of(result.out);
  ASSERT_FALSE(reported.empty());
  // SQLite's check either lists what it found or cannot walk the damage at all.
  EXPECT_TRUE(reported[0].starts_with("problem: integrity: ") ||
              reported[0] == "problem: the file cannot be checked: database disk image is malformed (11)")
      << result.out;
  EXPECT_NE(result.err.find("warden-admin: the " + data_text() + " has "), std::string::npos) << result.err;
  EXPECT_EQ(test::read_file(ward_db()), damaged) << "check only reads";
}

// A key index dropped (as by hand in sqlite3): check says what to do, and
// rebuild-keys does it.
TEST_F(Admin, CheckFindsKeysToRebuildAndRebuildKeysRebuildsThem) {
  ann_and_bob();
  if (test::on_postgresql()) {
    ASSERT_EQ(test::server_sql("DROP INDEX ward.ope_loginkey"), "");
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(ward_db().c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP INDEX ope_loginkey", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);
  }
  auto result = admin({"check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("problem: the keys of table ope must be rebuilt (warden-admin rebuild-keys)\n"),
            std::string::npos)
      << result.out;
  EXPECT_NE(result.err.find("has 1 problem\n"), std::string::npos) << result.err;
  const auto changed = admin({"set-workgroup", "bob", "--app", "PAYROLL", "2"});
  EXPECT_EQ(changed.status, 1);
  EXPECT_NE(changed.err.find("the keys of table ope must be rebuilt: warden-admin rebuild-keys"), std::string::npos)
      << changed.err;

  result = ok({"rebuild-keys"});
  EXPECT_NE(result.out.find("rebuilt the keys of table ope\n"), std::string::npos) << result.out;
  ok({"check"});
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "2"});
  EXPECT_EQ(test::stored_access(data, kPayroll, bob, kWorkgroupHash), 2);
}

// A file from before the Operators' name key kept a copy of its records
// (or one whose copy was dropped): it works, check says what rebuild-keys
// would make, and rebuild-keys makes it.
TEST_F(Admin, CheckFindsAKeyWithoutItsCopyOfTheRecordsAndRebuildKeysMakesIt) {
  WARDEN_SQLITE_ONLY("the server's key indexes serve each order without a copy of the records");
  ann_and_bob();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(ward_db().c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "DROP INDEX ope_key_records", nullptr, nullptr, nullptr), SQLITE_OK)
      << sqlite3_errmsg(db);
  sqlite3_close(db);
  // A file made before the copies existed is sound: check says so, with advice.
  auto result = admin({"check"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("ok: table ope, its layout and keys (2 records)\n"
                            "advice: the key ope_key of table ope has no copy of its records, so lists in its "
                            "order read slower (warden-admin rebuild-keys makes it)\n"),
            std::string::npos)
      << result.out;
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "2"});
  ok({"rebuild-keys"});
  result = admin({"check"});
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out.find("advice:"), std::string::npos) << result.out;
}

TEST_F(Admin, CheckReportsAMissingTable) {
  remove_data();
  create_security_file(/*operators=*/true, /*access=*/true, /*names=*/true, /*log=*/false);
  const auto result = admin({"check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find(std::string("problem: table log is missing (wdinit15 completes the ") +
                            (test::on_postgresql() ? "schema" : "file") + ")\n"),
            std::string::npos)
      << result.out;
  // With no data at all, every command says there is none.
  remove_data();
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{{"check"}, {"apps"}, {"rebuild-keys"}}) {
    const auto none = admin(args);
    EXPECT_EQ(none.status, 1) << args[0];
    EXPECT_EQ(none.err, "warden-admin: there is no " + data_text() + " (wdinit15 creates it)\n") << args[0];
  }
}

// ---- copy between a data file and a server

// The copy tests need the test's own database on the server, which only
// the runs on the PostgreSQL driver have; each starts from a data file.
class AdminCopy : public Admin {
 protected:
  void SetUp() override {
    if (!test::on_postgresql()) GTEST_SKIP() << "needs the test's database on the server (the v*.pg.* runs)";
    Admin::SetUp();
    // The fixture made the tables on the server; a copy starts without them.
    remove_data();
    file_ini(data);
    ASSERT_EQ(test::run_program(WARDEN_UTILITY_PATH, work).status, 0) << "wdinit15 makes the data file";
  }

  // Warden.Ini choosing the data file in `folder`, or the server; the same
  // installation's store key either way unless another is given.
  void file_ini(const std::string& folder, const char* storekey = "4711") {
    test::write_file(work + "/Warden.Ini",
                     "[Warden]\npath=" + folder + "\nstorekey=" + storekey + "\n");
  }
  void server_ini(const char* storekey = "4711") {
    test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\nstorekey=" + storekey + "\n" +
                                               test::driver_ini_lines());
  }

  std::string server() const { return test::test_connection(); }
  store::Place server_place() const { return {store::DriverKind::PostgreSQL, server()}; }
  static store::Place file_place() { return {}; }

  // A dump without its last log entry, the one the copy writes.
  static std::string without_last_entry(const std::string& dump) {
    const size_t log = dump.find("log:"), keycheck = dump.find("keycheck:");
    const size_t last = dump.rfind("\n  ", keycheck - 1);
    if (log == std::string::npos || last == std::string::npos || last < log) return dump;
    return dump.substr(0, last) + dump.substr(keycheck - 1);
  }

  // The users of a data file, made as an administrator makes them: two
  // with passwords, one deleted again so the highest number is nobody's.
  void users_in_the_file() {
    ok({"add-user", "ann", "--first", "Ann", "--surname", "Archer", "--app", "PAYROLL"});
    ok({"add-user", "bob", "--first", "Bob", "--surname", "Baker", "--app", "PAYROLL"});
    ok({"add-user", "carl", "--first", "Carl", "--surname", "Cole", "--app", "PAYROLL"});
    ok({"delete-user", "carl"});
    ok({"reset-password", "ann"}, "S3cret\n");
  }

  // The copy's report: one line per table, then where from and to.
  static void expect_counts(const std::string& out, const std::map<std::string, int>& copied) {
    for (const auto& [table, n] : copied) {
      const int in_target = n + (table == "log" ? 1 : 0);
      EXPECT_NE(out.find(table + "\t" + std::to_string(n) + " copied\t" + std::to_string(n) + " in the source\t" +
                         std::to_string(in_target) + " in the target\n"),
                std::string::npos)
          << table << " in\n" << out;
    }
    EXPECT_EQ(out.find("DIFFERENT"), std::string::npos) << out;
  }
};

// A data file to the server and back to a new data file: every record with
// its number, the store key check, passwords that still log in, and new
// users numbered above every number handed out before.
TEST_F(AdminCopy, AFileGoesToTheServerAndBackWithEveryRecordAndNumber) {
  users_in_the_file();
  const std::string in_file = table_dump(file_place(), data);

  auto result = ok({"copy", "--to", server()});
  expect_counts(result.out, {{"ope", 2}, {"access", 9}, {"sna", 1}, {"log", 5}, {"keycheck", 1}});
  EXPECT_NE(result.out.find("copied the data file " + ward_db() + " to the schema ward on the server \"" + server() +
                            "\"\n"),
            std::string::npos)
      << result.out;
  const std::string on_server = table_dump(server_place(), data);
  EXPECT_EQ(without_last_entry(on_server), in_file);
  EXPECT_NE(on_server.find("[warden-admin copy from data file"), std::string::npos) << on_server;
  EXPECT_EQ(test::read_file(ward_db()).empty(), false);
  EXPECT_EQ(table_dump(file_place(), data), in_file) << "the source is only read";

  server_ini();
  result = ok({"check"});
  EXPECT_NE(result.out.find("ok: the store key (this station's agrees with the schema's)"), std::string::npos)
      << result.out;
  // The check came along: with another key the server refuses the station.
  server_ini("4712");
  result = admin({"check"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.out.find("problem: the storekey of this station is not the schema's"), std::string::npos)
      << result.out;
  server_ini();

  // Logins on the server: ann's password made in the file, bob's reset here.
  ok({"reset-password", "bob"}, "hunter2\n");
  test::reset_library_state();
  reload_settings();
  set_file_names();
  ASSERT_EQ(register_application("PAYROLL"), kPayroll);
  user.in("User Login").type("Login", "ann").type("Password", "S3cret").press("OK");
  EXPECT_EQ(warden::login("PAYROLL"), kPayroll);
  EXPECT_EQ(clip(warden::current_login(kPayroll)), "ann");
  EXPECT_EQ(warden::current_level(kPayroll), kSupervisor);
  EXPECT_TRUE(user.done());
  test::reset_library_state();
  OperatorRecord bob;
  {
    set_file_names();
    ASSERT_EQ(take_use(operators_table), 0);
    ASSERT_TRUE(find_login("bob", bob));
    test::reset_library_state();
  }
  EXPECT_TRUE(verify_password("hunter2", bob.password, false));
  // carl's number 3 is never handed out again.
  result = ok({"add-user", "dora", "--first", "Dora", "--surname", "Dunn"});
  EXPECT_EQ(result.out, "added dora as user 4; his first password is his login\n");

  // Back into a data file of its own.
  const std::string back = temp.path() + "/back";
  std::filesystem::create_directories(back);
  file_ini(back);
  const std::string server_now = table_dump(server_place(), data);
  result = ok({"copy", "--from", server()});
  expect_counts(result.out, {{"ope", 3}, {"access", 9}, {"sna", 1}, {"log", 8}, {"keycheck", 1}});
  const std::string in_back = table_dump(file_place(), back);
  EXPECT_EQ(without_last_entry(in_back), server_now);
  EXPECT_NE(in_back.find("[warden-admin copy from server"), std::string::npos) << in_back;
  result = ok({"check"});
  EXPECT_NE(result.out.find("ok: integrity check of " + back + "/Ward.db\n"), std::string::npos) << result.out;
  EXPECT_NE(result.out.find("ok: the store key (this station's agrees with the file's)"), std::string::npos)
      << result.out;
  EXPECT_EQ(ok({"add-user", "eve", "--first", "Eve", "--surname", "Evans"}).out,
            "added eve as user 5; his first password is his login\n");
  file_ini(back, "4712");
  EXPECT_EQ(admin({"check"}).status, 1) << "the key check came back too";
}

// A target with records is left alone unless --replace says otherwise;
// the source must not be the target.
TEST_F(AdminCopy, ATargetWithRecordsIsRefusedAndNothingIsWritten) {
  users_in_the_file();
  const std::string in_file = table_dump(file_place(), data);
  // A schema WdInit made holds only the check of the same store key: that
  // is no installation's record, and the copy fills the schema.
  server_ini();
  ASSERT_EQ(test::run_program(WARDEN_UTILITY_PATH, work).status, 0);
  ASSERT_NE(table_dump(server_place(), data).find("keycheck:\n  1 ["), std::string::npos);
  file_ini(data);
  ok({"copy", "--to", server()});
  EXPECT_EQ(without_last_entry(table_dump(server_place(), data)), in_file);
  // One more change in the file after the first copy.
  ok({"set-workgroup", "bob", "--app", "PAYROLL", "12"});
  const std::string file_now = table_dump(file_place(), data);
  const std::string server_before = table_dump(server_place(), data);

  auto result = admin({"copy", "--to", server()});
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "warden-admin: the schema ward on the server \"" + server() +
                            "\" has records already (18); nothing was copied (--replace deletes them first)\n");
  EXPECT_EQ(table_dump(server_place(), data), server_before);

  const std::string file_bytes = test::read_file(ward_db());
  result = admin({"copy", "--from", server()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("the data file " + ward_db() + " has records already"), std::string::npos) << result.err;
  EXPECT_EQ(test::read_file(ward_db()), file_bytes);

  // --replace: the target becomes the source, plus the entry.
  result = ok({"copy", "--to", server(), "--replace"});
  expect_counts(result.out, {{"ope", 2}, {"access", 9}, {"sna", 1}, {"log", 6}, {"keycheck", 1}});
  const std::string replaced = table_dump(server_place(), data);
  EXPECT_EQ(without_last_entry(replaced), file_now);
  EXPECT_NE(replaced.find("[warden-admin copy over, from data file"), std::string::npos) << replaced;
  EXPECT_NE(in_file, file_now);

  server_ini();
  result = admin({"copy", "--to", server()});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find("the source and the target are the same"), std::string::npos) << result.err;
  EXPECT_EQ(table_dump(server_place(), data), replaced);
}

// A server that cannot be reached: status 1 with the server's own words,
// and the data file as it was.
TEST_F(AdminCopy, AnUnreachableServerFailsWithItsOwnText) {
  users_in_the_file();
  const std::string nowhere = temp.path() + "/no-server";
  const std::string file_bytes = test::read_file(ward_db());
  for (const char* direction : {"--to", "--from"}) {
    SCOPED_TRACE(direction);
    const auto result = admin({"copy", direction, "host=" + nowhere + " port=5999 connect_timeout=2"});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("warden-admin: cannot open table ope of the schema ward on the server \"host=" +
                              nowhere),
              std::string::npos)
        << result.err;
    // libpq's text names the socket it tried.
    EXPECT_NE(result.err.find(nowhere + "/.s.PGSQL.5999"), std::string::npos) << result.err;
    EXPECT_EQ(test::read_file(ward_db()), file_bytes);
  }
  // The same words when Warden.Ini names a server nobody runs.
  test::write_file(work + "/Warden.Ini", "[Warden]\npath=" + data + "\ndriver=postgresql\nconnection=host=" + nowhere +
                                             " port=5999\n");
  const auto result = admin({"users"});
  EXPECT_EQ(result.status, 1);
  EXPECT_NE(result.err.find(nowhere + "/.s.PGSQL.5999"), std::string::npos) << result.err;
}

TEST_F(Admin, CopyNeedsOneDirection) {
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const Case cases[] = {
      {{"copy"}, "copy needs either --to CONNECTION or --from CONNECTION"},
      {{"copy", "--to", "a", "--from", "b"}, "copy needs either --to CONNECTION or --from CONNECTION"},
      {{"copy", "--to", "a", "--replace=yes"}, "option '--replace' takes no value"},
      {{"copy", "extra", "--to", "a"}, "copy takes no arguments"},
      {{"copy", "--to", "host=db password=secret"}, "the connection names a password"},
      {{"copy", "--from", "postgresql://warden:secret@db/warden"}, "the connection names a password"},
  };
  const std::string before = stored_state();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const auto result = admin(c.args);
    EXPECT_EQ(result.status, 2);
    EXPECT_NE(result.err.find(c.says), std::string::npos) << result.err;
    EXPECT_EQ(result.err.find("secret"), std::string::npos) << result.err;
  }
  EXPECT_EQ(stored_state(), before);
  // Nothing to copy from: said before any server is asked.
  remove_data();
  const auto none = admin({"copy", "--to", "host=/nowhere"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "warden-admin: there is no " + data_text() + " (wdinit15 creates it)\n");
}

// A Warden.Ini whose connection names a password: every command that
// needs the server fails with status 1 saying where the password belongs,
// before any server is asked; without the password the server is asked.
TEST_F(Admin, AConnectionThatNamesAPasswordIsRefused) {
  test::CountingListener server(temp.path());
  ASSERT_TRUE(server.listening()) << server.why();
  const std::string before = stored_state();
  const auto server_ini = [&](const std::string& connection) {
    test::write_file(work + "/Warden.Ini",
                     "[Warden]\npath=" + data + "\ndriver=postgresql\nconnection=" + connection + "\n");
  };
  const std::string uri_tail = "/warden?host=" + temp.path() + "&port=5432&connect_timeout=10";
  const std::vector<std::vector<std::string>> commands = {
      {"users"},
      {"check"},
      {"add-user", "dan", "--first", "Dan", "--surname", "Dole", "--app", "PAYROLL"},
      {"copy", "--to", test::test_connection().empty() ? "host=/nowhere" : test::test_connection()},
  };
  for (const std::string& connection :
       {server.connection() + " password=secret", "postgresql://warden:secret@" + uri_tail,
        "postgresql://warden@" + uri_tail + "&PassWord='secret'"}) {
    server_ini(connection);
    for (const auto& args : commands) {
      SCOPED_TRACE(connection + " / " + args[0]);
      const auto result = admin(args);
      EXPECT_EQ(result.status, 1);
      EXPECT_EQ(result.out, "");
      EXPECT_NE(result.err.find("warden-admin: the connection names a password"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("password file (~/.pgpass or PGPASSFILE)"), std::string::npos) << result.err;
      EXPECT_NE(result.err.find("client certificate"), std::string::npos) << result.err;
      EXPECT_EQ(result.err.find("secret"), std::string::npos) << result.err;
    }
  }
  EXPECT_EQ(server.connections(), 0) << "nothing may connect";
  server_ini(server.connection());
  const auto tried = admin({"users"});
  EXPECT_EQ(tried.status, 1);
  EXPECT_EQ(tried.err.find("names a password"), std::string::npos) << tried.err;
  EXPECT_GT(server.connections(), 0) << "a connection without a password is tried";
  EXPECT_EQ(stored_state(), before);
}

}  // namespace
}  // namespace warden
