// warden-admin's commands; see admin.h. They work on the data file or, with
// the server driver, on the schema, and copy moves the tables between them.
//
// Each change runs in one store transaction together with its audit entry,
// so a change that fails (a rule refuses it, another station holds the
// lock, a write fails) leaves the file as it was. The rules are the user
// form's (users/level_rules.h) and the writes are the form's and the
// login's own functions; nothing here decides what the windows decide.
#include "admin/admin.h"

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <span>
#include <string>

#include "access/access.h"
#include "access/audit.h"
#include "admin/audit_export.h"
#include "admin/command_line.h"
#include "admin/password_input.h"
#include "common/text.h"
#include "platform/platform.h"
#include "session/operator_lookup.h"
#include "session/registration.h"
#include "store/key_check.h"
#include "store/passwords.h"
#include "store/record_store.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "store/settings.h"
#include "ui/warnings.h"
#include "users/level_rules.h"
#include "users/levels.h"
#include "users/operator_writes.h"
#include "users/user_census.h"

namespace warden::admin {
namespace {

// A command that could not be done: exit status 1.
struct Failed {
  std::string text;
};
[[noreturn]] void fail(std::string text) { throw Failed{std::move(text)}; }

// ---- standard output

// Whether a change was committed: a later failure to report it must not
// read as if nothing was done. Needs no lock: warden-admin runs one thread.
bool change_made = false;

[[noreturn]] void output_failed(int error) {
  fail(std::string(change_made ? "the change was made, but " : "") +
       "cannot write to standard output: " + std::strerror(error));
}

// What a command prints, as printf; a write that fails (a full disk, a
// file or device that refuses it) fails the command with the system's words.
__attribute__((format(printf, 1, 2))) void out(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const int written = std::vprintf(format, arguments);
  va_end(arguments);
  if (written < 0) output_failed(errno);
}

// The end of every command that went well: what is still buffered must
// reach standard output too.
void finish_output() {
  errno = 0;
  if (std::fflush(stdout) != 0 || std::ferror(stdout)) output_failed(errno ? errno : EIO);
}

// Something the administrator gave, or the file holds, inside a message or
// a listing: control characters escaped, stray bytes replaced.
std::string shown(std::string_view text) { return printable_text(text); }

bool exists(const std::string& path) {
  platform::FileInfo info;
  return platform::file_info(path, info) == 0;
}

// The library's texts break their lines with '|'.
std::string one_line(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '|') c = ' ';
    if (c == ' ' && !out.empty() && out.back() == ' ') continue;
    out += c;
  }
  return std::string(clip(out));
}

// Where the tables are, for the messages: "data file <path>", or with the
// server driver "schema ward on the server \"<connection>\"".
bool on_server() { return settings().postgresql; }
std::string data_name() { return on_server() ? data_file_path() : "data file " + data_file_path(); }
std::string the_data() { return "the " + data_name(); }
std::string no_data() { return "there is no " + data_name() + " (wdinit15 creates it)"; }

// Whether the data file (the schema) is there: 0, 2, or 90 with the store's
// error set (the server cannot be reached).
int32_t data_presence() {
  if (!on_server()) return exists(data_file_path()) ? 0 : store::kFileNotFound;
  std::vector<std::string> ignored;
  return store::check_file(operators_table.full_name, ignored);
}

// The store's last error; a lock says whose it is, since that is what the
// administrator must go and end.
std::string failure_text() {
  const std::string text = ui::store_failure_text();
  const std::string driver = store::driver_text();
  if (store::error_code() == store::kFileSystemError &&
      (driver.find("locked") != std::string::npos || driver.find("lock timeout") != std::string::npos))
    return the_data() + " is locked by another station or program (" + text + ")";
  return text;
}

// Who made a change, for its audit entry: the operating system's user,
// and the one sudo names as its caller. SUDO_USER is only a claim of the
// environment, so it stands beside the real user, never for him.
ChangeAuthor author() {
  ChangeAuthor who;
  const platform::User me = platform::real_user();
  who.user = me.name.empty() ? "uid" + std::to_string(me.id) : me.name;
  if (const char* caller = std::getenv("SUDO_USER"); caller && *caller && who.user != caller)
    who.sudo_from = printable_text(caller);
  return who;
}

int32_t log_change(int32_t application, const std::string& what, store::Table* log = nullptr) {
  const ChangeEntry entry = change_entry(author(), what);
  return audit_log_as(entry.operator_code, application, 0, kActionRightChanged, entry.description, log);
}

template <size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(clip(field_text(field)));
}

// A registered name in plain text: the scrambler is its own inverse.
std::string plain_name(const NameRecord& record) {
  return std::string(clip(store_scramble(field_text(record.name)).substr(0, kNameWidth)));
}

// ---- opening

void open_table(SecurityTable& table) {
  const int32_t code = take_use(table);
  if (code == 0) return;
  const std::string name = table.def->name;
  if (code == store::kFileNotFound) {
    const int32_t presence = data_presence();
    if (presence == 0) fail(the_data() + " has no table " + name + " (wdinit15 completes it)");
    if (presence == store::kFileNotFound) fail(no_data());
  }
  if (code == store::kKeysMustBeRebuilt)
    fail("the keys of table " + name + " must be rebuilt: warden-admin rebuild-keys");
  fail("cannot open table " + name + " of " + the_data() + ": " + failure_text());
}

void find_file() {
  set_file_names();
  for (const std::string& problem : settings().problems)
    std::fprintf(stderr, "warden-admin: %s\n", one_line(problem).c_str());
  // Before any message names the server: they repeat the connection.
  if (on_server())
    if (const std::string refusal = connection_password_refusal(settings().connection); !refusal.empty())
      fail(refusal);
}

// Opens the three tables every command reads, then makes sure this
// station's store key is the file's: with another key logins and names read
// wrong, and what is written could not be read by anyone else. A change may
// make the file's check, as a station's first use does.
void open_tables(bool for_change) {
  find_file();
  open_table(operators_table);
  open_table(access_table);
  open_table(names_table);
  const KeyCheckUse use = for_change ? KeyCheckUse::Station : KeyCheckUse::Look;
  if (const std::string refusal = store_key_refusal(use); !refusal.empty()) fail(one_line(refusal));
}

// ---- changes

// One change and its audit entry, all or nothing: the transaction takes the
// file's write lock at once, and an exception rolls everything back.
class Change {
 public:
  Change() : batch_(operators_table.handle) {
    if (!batch_.active()) fail("nothing was changed: " + failure_text());
    open_log();
    if (!log_table.handle) fail("nothing was changed: the audit trail cannot be opened: " + failure_text());
  }

  // The entry: the OS user where a session's login would stand (whole in
  // the description where the field cannot hold him, see change_entry), this
  // host's name as every entry has it, the application concerned (0 for a
  // user's record or the whole file), window 0, action "right changed", and
  // after "warden-admin " what was done, worded to fit the 40 places with
  // the longest login ("level", "workgroup" for set-level, set-workgroup).
  void commit(int32_t application, const std::string& what) {
    if (log_change(application, what) != 0)
      fail("nothing was changed: the audit entry cannot be written: " + failure_text());
    if (batch_.commit() != 0) fail("nothing was changed: " + failure_text());
    change_made = true;
  }

 private:
  store::Batch batch_;
};

OperatorRecord find_user(const std::string& login) {
  OperatorRecord record;
  if (find_login(login, record)) return record;
  if (store::error_code() != store::kRecordNotAvailable && store::error_code() != store::kRecordNotFound)
    fail("cannot read the users: " + failure_text());
  fail("no user has the login " + shown(login));
}

// An application by name that must be registered already.
int32_t known_application(const std::string& name) {
  const int32_t number = look_up_application(name);
  if (number < 0) fail("cannot read the applications: " + failure_text());
  if (number == 0) fail("no application named " + shown(upper(name)) + " is registered");
  return number;
}

// An application by name, registered when new, as a login registers it.
// A new name is held to the rule of logins and names; one a host registered
// before stays usable whatever it holds.
int32_t registered_application(const std::string& name) {
  if (const std::string fault = text_fault(name); !fault.empty()) {
    const int32_t known = look_up_application(name);
    if (known < 0) fail("cannot read the applications: " + failure_text());
    if (known == 0)
      fail("the application name " + shown(upper(name)) + " holds " + fault +
           ": a new application's name is UTF-8 text without control characters; nothing was changed");
  }
  const int32_t number = register_application(name);
  if (number == 0) fail("the application " + shown(upper(name)) + " cannot be registered; nothing was changed");
  return number;
}

Census census_of(int32_t application, const std::string& name, int key) {
  Census census = count_users(application, key);
  if (census.failed) fail("the users of " + upper(name) + " cannot be counted; nothing was changed");
  return census;
}

// A stored access value, read without creating a missing record.
std::optional<int32_t> stored_access(int32_t application, int32_t number, int16_t hash) {
  AccessRecord record{};
  record.application = static_cast<int16_t>(application);
  record.operator_number = static_cast<int16_t>(number);
  record.hashnumber = hash;
  const int32_t code = store::get(access_table.handle, kAccKey, &record);
  if (code == 0) return record.access;
  if (code != store::kRecordNotFound) fail("cannot read the access records: " + failure_text());
  return std::nullopt;
}

std::map<int32_t, std::string> application_names() {
  std::map<int32_t, std::string> names;
  NameRecord record;
  int32_t code = store::set_start(names_table.handle, kNamKey);
  while (code == 0 && (code = store::next(names_table.handle, &record)) == 0)
    if (record.hashnumber == 0) names[record.appnumber] = plain_name(record);
  if (code != store::kRecordNotAvailable) fail("cannot read the applications: " + failure_text());
  return names;
}

// ---- what the command line gives

std::optional<std::string> option(const CommandLine& line, const char* name) {
  const auto found = line.options.find(name);
  if (found == line.options.end()) return std::nullopt;
  return found->second;
}

int32_t level_argument(const std::string& word) {
  const std::string w = upper(word);
  if (w == "SUPERVISOR") return kSupervisor;
  if (w == "OPERATOR") return kOperator;
  if (w == "INQUIRER") return kInquirer;
  if (w == "NONE") return kNoAccess;
  throw UsageError("level '" + shown(word) + "' is none of supervisor, operator, inquirer, none");
}

int32_t workgroup_argument(const std::string& text) {
  if (const std::optional<int32_t> workgroup = parse_workgroup(text)) return *workgroup;
  throw UsageError("workgroup '" + shown(text) + "' is not a number of at most " + std::to_string(kWorkgroupDigits) +
                   " digits");
}

// The form's checks of a field: text, filled, and kept whole by its record
// field.
std::string field_argument(const std::string& text, const char* what, int width) {
  if (const std::string fault = text_fault(text); !fault.empty())
    throw UsageError(std::string("the ") + what + " holds " + fault +
                     ": a login or name is UTF-8 text without control characters");
  if (clip(text).empty()) throw UsageError(std::string("the ") + what + " cannot be blank");
  if (!fits_field(text, width))
    throw UsageError(std::string("the ") + what + " is too long to be kept: it may take " + std::to_string(width) +
                     " bytes");
  return std::string(clip(text));
}

std::string level_name(int32_t level) { return std::string(level_word(level).value_or("?")); }

// ---- the commands

int apps(const CommandLine&) {
  open_tables(false);
  out("number\tname\n");
  for (const auto& [number, name] : application_names()) out("%d\t%s\n", number, shown(name).c_str());
  return kSuccess;
}

int users(const CommandLine& line) {
  open_tables(false);
  const std::optional<std::string> app = option(line, "app");
  const int32_t application = app ? known_application(*app) : 0;
  out("number\tlogin\tfirst\tsurname%s\n", app ? "\tlevel\tworkgroup" : "");
  store::Table* table = operators_table.handle;
  OperatorRecord record;
  int32_t code = store::set_start(table, kOpeKey);
  while (code == 0 && (code = store::next(table, &record)) == 0) {
    std::string row = std::to_string(record.number) + '\t' + shown(plain_login(record)) + '\t' +
                      shown(text_of(record.firstname)) + '\t' + shown(text_of(record.surname));
    if (app) {
      // A record not made yet shows as "-": listing writes nothing.
      const std::optional<int32_t> level = stored_access(application, record.number, kLevelHash);
      const std::optional<int32_t> workgroup = stored_access(application, record.number, kWorkgroupHash);
      row += '\t' + (level ? level_column_text(*level) : "-") + '\t' +
             (workgroup ? std::to_string(*workgroup) : "-");
    }
    out("%s\n", row.c_str());
  }
  if (code != store::kRecordNotAvailable) fail("cannot read the users: " + failure_text());
  return kSuccess;
}

int add_user(const CommandLine& line) {
  const std::string login = field_argument(line.arguments[0], "login", kLoginWidth);
  const std::string first = field_argument(*option(line, "first"), "first name", kFirstNameWidth);
  const std::string surname = field_argument(*option(line, "surname"), "surname", kSurnameWidth);
  const std::optional<std::string> app = option(line, "app");
  std::optional<int32_t> level;
  if (const auto word = option(line, "level")) level = level_argument(*word);
  int32_t workgroup = 0;
  if (const auto text = option(line, "workgroup")) workgroup = workgroup_argument(*text);
  if (!app && (option(line, "level") || option(line, "workgroup")))
    throw UsageError("--level and --workgroup belong to an application: give --app");

  open_tables(true);
  Change change;
  // The login compares without regard to case: a second "ann" beside "ANN"
  // could never log in.
  OperatorRecord existing;
  if (find_login(login, existing)) fail("a user with the login " + login + " exists already");
  if (store::error_code() != store::kRecordNotAvailable && store::error_code() != store::kRecordNotFound)
    fail("cannot read the users: " + failure_text());

  int32_t application = 0;
  if (app) {
    application = registered_application(*app);
    const Census census = census_of(application, *app, kOpeKey);
    if (new_user_must_be_supervisor(census)) {
      if (level && *level != kSupervisor)
        fail(upper(*app) + " has no Supervisor yet: its first user must be one (--level supervisor)");
      level = kSupervisor;
    }
    if (!level) level = kOperator;  // what the form offers
  }
  OperatorRecord user;
  store::clear(kOperatorsTable, &user);
  set_text_field(user.firstname, first);
  set_text_field(user.surname, surname);
  set_field(user.login, store_scramble(padded(login, kLoginWidth)).substr(0, kLoginWidth));
  // As the form's defaults: the level, the initial access All Access, the workgroup.
  NewUserAccess access;
  if (app) {
    access.application = application;
    access.level = level;
    access.initial_access = kSupervisor;
    access.workgroup = workgroup;
  }
  InsertFailure why;
  const std::optional<OperatorRecord> added = insert_operator(user, login, access, why);
  if (!added) {
    const std::string not_added = "the user " + login + " was not added; nothing was changed: ";
    switch (why.kind) {
      case InsertFailure::Kind::Duplicate:
        fail(not_added + (why.duplicate_key == kOpeLoginKey ? "another user has the login " + login
                                                             : "another user is named " + first + " " + surname));
      case InsertFailure::Kind::NoNumberLeft:
        fail(not_added + "no user number is left: every number from 1 to " + std::to_string(kLargestUserNumber) +
             " belongs to a user or to the access records of a deleted one");
      case InsertFailure::Kind::Hashing:
        fail(not_added + "his first password could not be made (out of memory)");
      default:
        fail(not_added + failure_text());
    }
  }
  const int16_t number = added->number;
  change.commit(application, "add-user " + login);
  out("added %s as user %d; his first password is his login\n", login.c_str(), number);
  return kSuccess;
}

int set_level(const CommandLine& line) {
  const std::string& login = line.arguments[0];
  const int32_t wanted = level_argument(line.arguments[1]);
  const std::string app = *option(line, "app");
  open_tables(true);
  Change change;
  const OperatorRecord user = find_user(login);
  const int32_t application = registered_application(app);
  const Census census = census_of(application, app, store::kPhysicalOrder);
  int32_t stored = kNoAccess;
  if (read_access(application, user.number, kLevelHash, stored) != 0)
    fail("cannot read the level of " + login + ": " + failure_text());
  if (!level_change_allowed(census, stored, wanted))
    fail(level_fixed_at_supervisor(census, stored)
             ? login + " is the last Supervisor of " + upper(app) +
                   " and other users have access there: make another user Supervisor first"
             : login + " is the only Supervisor of " + upper(app) +
                   ": he may give up his access (none) but not become an Operator or Inquirer");
  if (new_user_must_be_supervisor(census) && (wanted == kOperator || wanted == kInquirer))
    fail(upper(app) + " has no Supervisor: make one before giving users other levels");
  if (!put_access(application, user.number, kLevelHash, wanted))
    fail("the level cannot be written; nothing was changed");
  change.commit(application, "level " + plain_login(user) + " " + level_name(wanted));
  return kSuccess;
}

int set_workgroup(const CommandLine& line) {
  const std::string& login = line.arguments[0];
  const int32_t workgroup = workgroup_argument(line.arguments[1]);
  open_tables(true);
  Change change;
  const OperatorRecord user = find_user(login);
  const int32_t application = known_application(*option(line, "app"));
  if (!put_access(application, user.number, kWorkgroupHash, workgroup))
    fail("the workgroup cannot be written; nothing was changed");
  change.commit(application, "workgroup " + plain_login(user) + " " + std::to_string(workgroup));
  return kSuccess;
}

int reset_password(const CommandLine& line) {
  const std::string& login = line.arguments[0];
  open_tables(true);
  find_user(login);  // before asking for a password nobody can use
  std::string password, why;
  if (!read_new_password(password, why)) fail(why + "; nothing was changed");
  struct Forget {
    std::string& password;
    ~Forget() { forget_password(password); }
  } forget{password};
  Change change;
  OperatorRecord user = find_user(login);  // the current record, inside the transaction
  if (!make_password_verifiers(password, user.password)) fail("the password cannot be hashed; nothing was changed");
  if (store::put(operators_table.handle, &user) != 0)
    fail("the password cannot be stored; nothing was changed: " + failure_text());
  change.commit(0, "reset-password " + plain_login(user));
  return kSuccess;
}

int delete_user(const CommandLine& line) {
  const std::string& login = line.arguments[0];
  open_tables(true);
  Change change;
  const OperatorRecord user = find_user(login);
  // The form keeps the rule for its one application; here it holds in each.
  for (const auto& [application, name] : application_names()) {
    // A missing level record is made from the initial access, never as Supervisor.
    if (stored_access(application, user.number, kLevelHash) != kSupervisor) continue;
    const Census census = census_of(application, name, store::kPhysicalOrder);
    if (!delete_allowed(census, kSupervisor))
      fail(one_line(kLastSupervisorText) + " (" + plain_login(user) + " is the last supervisor of " + name + ")");
  }
  if (delete_operator(user) != 0) fail("the user " + shown(login) + " was not deleted");
  change.commit(0, "delete-user " + plain_login(user));
  return kSuccess;
}

int audit_trail(const CommandLine& line) {
  const std::string format = option(line, "format").value_or("csv");
  if (format != "csv" && format != "jsonl") throw UsageError("format '" + shown(format) + "' is neither csv nor jsonl");
  std::optional<int32_t> from, to;
  for (auto [name, date] : {std::pair{"from", &from}, std::pair{"to", &to}}) {
    if (const auto text = option(line, name)) {
      *date = parse_date(*text);
      if (!*date) throw UsageError("date '" + shown(*text) + "' is neither yyyymmdd nor yyyy-mm-dd");
    }
  }
  const std::optional<std::string> user = option(line, "user");
  open_tables(false);
  const std::optional<std::string> app = option(line, "app");
  const int32_t application = app ? known_application(*app) : 0;
  const std::map<int32_t, std::string> names = application_names();

  if (format == "csv") out("%s\n", csv_header().c_str());
  const int32_t code = take_use(log_table);
  if (code == store::kFileNotFound && data_presence() == 0) return kSuccess;  // nothing logged yet
  if (code != 0) fail("cannot open the audit trail: " + failure_text());
  LogRecord entry;
  int32_t read = store::set_start(log_table.handle, kLogKey);
  while (read == 0 && (read = store::next(log_table.handle, &entry)) == 0) {
    if ((from && entry.date < *from) || (to && entry.date > *to)) continue;
    if (app && entry.application != application) continue;
    if (user) {
      const std::vector<std::string> names = entry_users(entry);
      if (std::none_of(names.begin(), names.end(),
                       [&](const std::string& name) { return upper(name) == upper(clip(*user)); }))
        continue;
    }
    const auto name = names.find(entry.application);
    const AuditRow row{&entry, name == names.end() ? std::string() : name->second};
    out("%s\n", (format == "csv" ? csv_row(row) : json_line(row)).c_str());
  }
  if (read != store::kRecordNotAvailable) fail("cannot read the audit trail: " + failure_text());
  return kSuccess;
}

// Fails unless the data file (the schema) is there.
void need_data() {
  const int32_t presence = data_presence();
  if (presence == store::kFileNotFound) fail(no_data());
  if (presence != 0) fail("cannot reach " + the_data() + ": " + failure_text());
}

int check(const CommandLine&) {
  find_file();
  need_data();
  int problems = 0;
  const auto report = [&problems](bool ok, const std::string& text) {
    if (!ok) ++problems;
    out("%s: %s\n", ok ? "ok" : "problem", text.c_str());
  };
  std::vector<std::string> found;
  if (store::check_file(operators_table.full_name, found) != 0) {
    report(false, std::string(on_server() ? "the schema" : "the file") + " cannot be checked: " + failure_text());
  } else {
    for (const std::string& text : found) report(false, "integrity: " + text);
    if (found.empty()) report(true, (on_server() ? "every index valid in " : "integrity check of ") + data_file_path());
  }
  // The server keeps its pages itself; what it stores is checked with its
  // own tools, not through the store.
  if (on_server())
    out("note: the server's own pages and files are not checked here (the server's tools, such as amcheck, "
                "check them)\n");
  for (SecurityTable* table : {&operators_table, &access_table, &names_table, &log_table}) {
    const std::string name = table->def->name;
    store::Table* handle = nullptr;
    const int32_t code = store::open(handle, *table->def, table->full_name);
    if (code == 0) {
      const int32_t records = store::count(handle);
      if (records < 0)
        report(false, "table " + name + " cannot be counted: " + failure_text());
      else
        report(true, "table " + name + ", its layout and keys (" + std::to_string(records) +
                         (records == 1 ? " record)" : " records)"));
      std::vector<int> without;
      if (store::keys_without_records(handle, without) != 0)
        report(false, "table " + name + ": " + failure_text());
      // A file made before the copies existed is sound: only its lists are slower.
      for (int key : without)
        out("advice: the key %s of table %s has no copy of its records, so lists in its order "
                    "read slower (warden-admin rebuild-keys makes it)\n",
                    table->def->keys[key].name, name.c_str());
    } else if (code == store::kFileNotFound) {
      report(false, "table " + name + " is missing (wdinit15 completes the " + (on_server() ? "schema)" : "file)"));
    } else if (code == store::kKeysMustBeRebuilt) {
      report(false, "the keys of table " + name + " must be rebuilt (warden-admin rebuild-keys)");
    } else if (code == store::kInvalidRecordDeclaration) {
      report(false, "the columns of table " + name + " are not this system's");
    } else {
      report(false, "table " + name + ": " + failure_text());
    }
    store::close(handle);
  }
  const std::string whose = on_server() ? "the schema's" : "the file's";
  switch (check_store_key(KeyCheckUse::Look)) {
    case KeyCheck::Agrees: report(true, "the store key (this station's agrees with " + whose + ")"); break;
    case KeyCheck::Disagrees: report(false, "the storekey of this station is not " + whose); break;
    case KeyCheck::Several:
      report(false, "the keycheck table of " + the_data() +
                        " holds more than one store key check, so every station is refused (wdinit15, run "
                        "with the installation's storekey, keeps its check only)");
      break;
    case KeyCheck::Removed:
      report(false, "the store key check was deleted from the keycheck table of " + the_data() +
                        ", so every station is refused (wdinit15, run with the installation's storekey, "
                        "makes it again)");
      break;
    case KeyCheck::Failed: report(false, "the store key check cannot be read: " + failure_text()); break;
    case KeyCheck::NoFile: report(false, "the store key cannot be checked without the sna table"); break;
  }
  if (problems) fail(the_data() + " has " + std::to_string(problems) + " problem" + (problems == 1 ? "" : "s"));
  return kSuccess;
}

int rebuild_keys(const CommandLine&) {
  find_file();
  need_data();
  if (const std::string refusal = store_key_refusal(KeyCheckUse::Station); !refusal.empty()) fail(one_line(refusal));
  int failures = 0;
  for (SecurityTable* table : {&operators_table, &access_table, &names_table, &log_table}) {
    const std::string name = table->def->name;
    const int32_t code = store::rebuild_keys(*table->def, table->full_name);
    if (code == 0) {
      out("rebuilt the keys of table %s\n", name.c_str());
      continue;
    }
    ++failures;
    if (code == store::kDuplicateKey)
      std::fprintf(stderr, "warden-admin: table %s has records with the same unique key; its keys stay as they were\n",
                   name.c_str());
    else if (code == store::kFileNotFound)
      std::fprintf(stderr, "warden-admin: table %s is missing (wdinit15 completes the %s)\n", name.c_str(),
                   on_server() ? "schema" : "file");
    else
      std::fprintf(stderr, "warden-admin: the keys of table %s cannot be rebuilt: %s\n", name.c_str(),
                   failure_text().c_str());
  }
  if (failures == 4) fail("no keys were rebuilt");
  // The entry needs the tables open, which needs their keys sound.
  open_tables(true);
  Change change;
  change.commit(0, failures ? "rebuild-keys (partly)" : "rebuild-keys");
  if (failures) fail("the keys of " + std::to_string(failures) + " table" + (failures == 1 ? "" : "s") +
                     " were not rebuilt");
  return kSuccess;
}

// ---- copy: the tables of one place to another

// Where a copy reads or writes: the store's place and how to name it.
struct CopyPlace {
  store::Place place;
  std::string text;  // "data file <path>", "schema ward on the server \"<connection>\""
};

CopyPlace current_place() {
  CopyPlace here;
  if (on_server()) here.place = {store::DriverKind::PostgreSQL, settings().connection};
  here.text = data_name();
  return here;
}

CopyPlace server_place(const std::string& connection) {
  return {{store::DriverKind::PostgreSQL, connection}, data_server_text(connection)};
}

// One table of both sides, closed when the copy ends.
struct CopiedTable {
  const store::TableDef* def;
  std::string full_name;
  bool required;  // a source without it is no installation
  store::Table* source = nullptr;
  store::Table* target = nullptr;
  int32_t source_code = 0, target_code = 0;
  int32_t copied = 0;
  bool clear_first = false;  // the target's records go before the copy
  ~CopiedTable() {
    store::close(source);
    store::close(target);
  }
};

std::string open_failure(const std::string& name, const std::string& where, int32_t code) {
  if (code == store::kKeysMustBeRebuilt) return "the keys of table " + name + " of the " + where + " must be rebuilt";
  if (code == store::kInvalidRecordDeclaration) return "the columns of table " + name + " of the " + where + " are not this system's";
  return "cannot open table " + name + " of the " + where + ": " + failure_text();
}

// The two sides of a copy as the command line names them.
struct CopySides {
  bool to_server;
  bool replace;
  CopyPlace from, to;
};

// Refuses a connection that names a password and a copy onto itself.
CopySides copy_sides(const CommandLine& line) {
  const bool to_server = option(line, "to").has_value();
  const std::string connection = to_server ? *option(line, "to") : *option(line, "from");
  // A command line shows in every process list, and the report repeats it.
  if (const std::string refusal = connection_password_refusal(connection); !refusal.empty()) throw UsageError(refusal);
  find_file();
  if (to_server) need_data();
  const CopyPlace here = current_place();
  const CopyPlace server = server_place(connection);
  CopySides sides{to_server, option(line, "replace").has_value(), to_server ? here : server,
                  to_server ? server : here};
  if (sides.from.place.driver == sides.to.place.driver && sides.from.place.connection == sides.to.place.connection)
    fail("the source and the target are the same: " + sides.to.text);
  return sides;
}

void open_sources(std::span<CopiedTable> tables, const CopyPlace& from) {
  for (CopiedTable& t : tables) {
    t.source_code = store::open_at(t.source, *t.def, t.full_name, from.place);
    if (t.source_code == store::kFileNotFound && !t.required) continue;
    if (t.source_code == store::kFileNotFound) fail("the " + from.text + " has no table " + t.def->name + "; nothing was copied");
    if (t.source_code != 0) fail(open_failure(t.def->name, from.text, t.source_code) + "; nothing was copied");
  }
}

// WdInit run on the target made nothing but the check of the same store
// key: no record of the installation's is lost by replacing it.
bool only_same_key_check(const CopiedTable& t, int32_t records) {
  if (t.def != &kKeyCheckTable || records != 1 || !t.source) return false;
  std::vector<std::string> mine, theirs;
  return read_store_key_checks(t.source, mine) == 0 && read_store_key_checks(t.target, theirs) == 0 &&
         mine.size() == 1 && mine == theirs;
}

// Opens the target's tables and looks at everything they hold before
// anything is written; fails when they hold records and --replace was not
// given.
void open_targets(std::span<CopiedTable> tables, const CopySides& sides) {
  int32_t held = 0;
  for (CopiedTable& t : tables) {
    t.target_code = store::open_at(t.target, *t.def, t.full_name, sides.to.place);
    if (t.target_code == store::kFileNotFound) continue;
    if (t.target_code != 0) fail(open_failure(t.def->name, sides.to.text, t.target_code) + "; nothing was copied");
    const int32_t records = store::count(t.target);
    if (records < 0) fail("cannot count table " + std::string(t.def->name) + " of the " + sides.to.text + ": " + failure_text());
    t.clear_first = sides.replace;
    if (only_same_key_check(t, records)) {
      t.clear_first = true;
      continue;
    }
    held += records;
  }
  if (held > 0 && !sides.replace)
    fail("the " + sides.to.text + " has records already (" + std::to_string(held) +
         "); nothing was copied (--replace deletes them first)");
}

void create_missing_targets(std::span<CopiedTable> tables, const CopyPlace& to) {
  for (CopiedTable& t : tables) {
    if (t.target_code != store::kFileNotFound) continue;
    if (store::create_at(*t.def, t.full_name, to.place) != 0 ||
        store::open_at(t.target, *t.def, t.full_name, to.place) != 0)
      fail("cannot create table " + std::string(t.def->name) + " in the " + to.text + ": " + failure_text());
  }
}

void clear_target(CopiedTable& t, const CopyPlace& to) {
  std::vector<unsigned char> record(t.def->record_size);
  int32_t code = store::set_start(t.target, store::kPhysicalOrder);
  while (code == 0 && (code = store::next(t.target, record.data())) == 0) code = store::erase(t.target);
  if (code != store::kRecordNotAvailable)
    fail("nothing was copied: the records of table " + std::string(t.def->name) + " of the " + to.text +
         " cannot be deleted: " + failure_text());
}

void copy_records(CopiedTable& t, const CopySides& sides) {
  const std::string name = t.def->name;
  std::vector<unsigned char> record(t.def->record_size);
  store::command(t.source, "QUICKSCAN=on");
  int32_t code = store::set_start(t.source, store::kPhysicalOrder);
  while (code == 0 && (code = store::next(t.source, record.data())) == 0) {
    const int64_t number = store::record_number(t.source);
    if (store::add_numbered(t.target, number, record.data()) != 0)
      fail("nothing was copied: record " + std::to_string(number) + " of table " + name +
           " cannot be written to the " + sides.to.text + ": " + failure_text());
    ++t.copied;
  }
  if (code != store::kRecordNotAvailable)
    fail("nothing was copied: table " + name + " of the " + sides.from.text + " cannot be read: " + failure_text());
  const int64_t last = store::last_number(t.source);
  if (last < 0 || store::keep_numbers_through(t.target, last) != 0)
    fail("nothing was copied: the record numbers of table " + name + " cannot be carried over: " + failure_text());
}

// Every table in one Batch on the target, from one snapshot of the source,
// with the change's audit entry in the target's trail. Returns the number
// of entries written beside the copied ones.
int32_t copy_in_one_batch(std::span<CopiedTable> tables, const CopySides& sides, CopiedTable& log) {
  store::Batch batch(tables[0].target);
  if (!batch.active()) fail("nothing was copied: " + failure_text());
  store::ReadScope reads(tables[0].source);
  for (CopiedTable& t : tables) {
    if (t.clear_first) clear_target(t, sides.to);
    if (t.source) copy_records(t, sides);
  }
  if (log_change(0,
                 std::string("copy ") + (sides.replace ? "over, " : "") + "from " +
                     (sides.to_server && !on_server() ? "data file" : "server"),
                 log.target) != 0)
    fail("nothing was copied: the audit entry cannot be written: " + failure_text());
  if (batch.commit() != 0) fail("nothing was copied: " + failure_text());
  change_made = true;
  return 1;
}

// The counts afterwards, each side read anew; fails when they differ.
void report_counts(std::span<CopiedTable> tables, const CopySides& sides, int32_t log_entries) {
  bool agree = true;
  for (CopiedTable& t : tables) {
    const int32_t source = t.source ? store::count(t.source) : 0;
    const int32_t target = store::count(t.target);
    const int32_t expected = t.copied + (t.def == &kLogTable ? log_entries : 0);
    const bool same = source == t.copied && target == expected;
    agree = agree && same;
    out("%s\t%d copied\t%d in the source\t%d in the target%s\n", t.def->name, t.copied, source, target,
                same ? "" : "\tDIFFERENT");
  }
  if (!agree) fail("the counts differ after the copy to the " + sides.to.text + " (another station may have written meanwhile)");
}

// Copies record by record through the store, in one Batch on the target:
// the record numbers stay (users' numbers are their records' numbers, and
// a number once handed out must never come again), and so do the keys,
// the values and the physical order. The keycheck table goes too, so the
// target knows the installation's store key.
int copy(const CommandLine& line) {
  const CopySides sides = copy_sides(line);
  const std::string base = data_folder_text;
  CopiedTable tables[] = {{&kOperatorsTable, base + kOperatorsTable.name, true},
                          {&kAccessTable, base + kAccessTable.name, true},
                          {&kNamesTable, base + kNamesTable.name, true},
                          {&kLogTable, base + kLogTable.name, false},
                          {&kKeyCheckTable, base + kKeyCheckTable.name, false}};
  open_sources(tables, sides.from);
  open_targets(tables, sides);
  create_missing_targets(tables, sides.to);
  const int32_t log_entries = copy_in_one_batch(tables, sides, tables[3]);
  report_counts(tables, sides, log_entries);
  out("copied the %s to the %s\n", sides.from.text.c_str(), sides.to.text.c_str());
  return kSuccess;
}

// ---- the command table

// Every command, in the order the help lists them.
const std::vector<Command>& commands() {
  static const std::vector<Command> table = {
      {.name = "apps", .help = {{"apps", "list the registered applications"}}, .run = apps},
      {.name = "users",
       .options = {"app"},
       .help = {{"users [--app NAME]", "list the users (with their level and\nworkgroup in NAME)"}},
       .run = users},
      {.name = "add-user",
       .arguments = {"LOGIN"},
       .options = {"first", "surname", "app", "level", "workgroup"},
       .required = {"first", "surname"},
       .help = {{"add-user LOGIN --first F --surname S [--app NAME [--level LEVEL] [--workgroup N]]",
                 "add a user; his first password is LOGIN"}},
       .run = add_user},
      {.name = "set-level",
       .arguments = {"LOGIN", "LEVEL"},
       .options = {"app"},
       .required = {"app"},
       .help = {{"set-level LOGIN --app NAME LEVEL", "LEVEL: supervisor, operator, inquirer, none"}},
       .run = set_level},
      {.name = "set-workgroup",
       .arguments = {"LOGIN", "N"},
       .options = {"app"},
       .required = {"app"},
       .help = {{"set-workgroup LOGIN --app NAME N", "N: a number of at most six digits"}},
       .run = set_workgroup},
      {.name = "reset-password",
       .arguments = {"LOGIN"},
       .help = {{"reset-password LOGIN",
                 "set a new password, read twice without\necho from a terminal, else one line of\nstandard input"}},
       .run = reset_password},
      {.name = "delete-user",
       .arguments = {"LOGIN"},
       .help = {{"delete-user LOGIN", "delete a user (not the last Supervisor\nof an application others still use)"}},
       .run = delete_user},
      {.name = "audit",
       .options = {"format", "from", "to", "app", "user"},
       .help = {{"audit [--format csv|jsonl] [--from DATE] [--to DATE] [--app NAME] [--user LOGIN]",
                 "the audit trail; DATE is yyyymmdd or\nyyyy-mm-dd"}},
       .run = audit_trail},
      {.name = "check",
       .help = {{"check", "check the file (or schema), its tables,\nkeys and store key"}},
       .run = check},
      {.name = "rebuild-keys", .help = {{"rebuild-keys", "rebuild the tables' keys"}}, .run = rebuild_keys},
      {.name = "copy",
       .options = {"to", "from", "replace"},
       .flags = {"replace"},
       .help = {{"copy --to CONNECTION [--replace]",
                 "copy the tables to the server CONNECTION\n(a libpq connection string)"},
                {"copy --from CONNECTION [--replace]",
                 "copy the tables from the server\nCONNECTION into the current data"}},
       .run = copy},
  };
  return table;
}

}  // namespace

int run(const std::vector<std::string>& args) {
  try {
    const CommandLine line = parse_command_line(args, commands());
    if (line.help || line.version) {
      if (line.help)
        out("%s", usage_text(commands()).c_str());
      else
        out("warden-admin (Warden) %s\n", WARDEN_VERSION);
      finish_output();
      return kSuccess;
    }
    if (line.folder) use_data_folder(*line.folder);
    // Lock waits of the whole command add up to one busy timeout.
    store::CallDeadline deadline;
    const int status = command_of(line, commands()).run(line);
    finish_output();
    return status;
  } catch (const UsageError& error) {
    std::fprintf(stderr, "warden-admin: %s\nTry 'warden-admin --help'.\n", error.what());
    return kUsage;
  } catch (const Failed& failed) {
    std::fprintf(stderr, "warden-admin: %s\n", failed.text.c_str());
    return kFailure;
  }
}

}  // namespace warden::admin
