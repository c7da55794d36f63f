// The audit trail as warden-admin writes it and reads it out: who made a
// change and how its entry names him, dates as the administrator types
// them, and each Log entry as a CSV row or a JSON line. Apart from the
// command so the formats are plain functions of an entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/tables.h"

namespace warden::admin {

// A date typed as yyyymmdd or yyyy-mm-dd, as the Log keeps it (yyyymmdd);
// nothing when it is neither or no such day exists.
std::optional<int32_t> parse_date(std::string_view text);

// Who made a change: the operating system's user and, when he came
// through sudo, the user who called it (empty otherwise).
struct ChangeAuthor {
  std::string user;
  std::string sudo_from;
};

// A change's entry as the Log keeps it. The operator field holds the
// user's first 8 places (the stored layout has no more). The description is
// "warden-admin <what>" while that field holds the whole user and no sudo
// came between; else "<what> (by <user>)", "<what> (sudo from <caller>)" or
// "<what> (by <user>, sudo from <caller>)": the names are kept whole, and
// where the whole passes the 40 places the what is cut by whole characters.
struct ChangeEntry {
  std::string operator_code;
  std::string description;
};
ChangeEntry change_entry(const ChangeAuthor& author, std::string_view what);

// The whole names an entry gives the user who made it: first the user (the
// "by" name of a change's description, else the operator field), then the
// sudo caller when there is one.
std::vector<std::string> entry_users(const LogRecord& entry);

// An entry with the plain texts beside it: its application's name (empty
// when the number is not registered).
struct AuditRow {
  const LogRecord* entry;
  std::string application_name;
};

// The CSV header and a row: date (yyyy-mm-dd), time (hh:mm:ss.cc), user
// (his whole name), application number and name, window, action, machine,
// description; texts as printable_text() shows them, quoted where they hold
// a comma or a quote.
std::string csv_header();
std::string csv_row(const AuditRow& row);

// One JSON object on one line with the same fields (numbers as numbers),
// always valid UTF-8: control characters as \u escapes, a byte that is not
// UTF-8 text as U+FFFD.
std::string json_line(const AuditRow& row);

}  // namespace warden::admin
