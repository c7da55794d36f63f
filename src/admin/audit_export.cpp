// The audit trail's output formats; see audit_export.h.
#include "admin/audit_export.h"

#include <cstdio>

#include "access/audit.h"
#include "common/text.h"

namespace warden::admin {
namespace {

// parse_date relies on this before calling std::stoi: eight plain digits, with no sign or space,
// are at most 99999999, so the conversion can neither throw nor overflow.
bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Takes the packed number apart by division: 20240315 gives 2024, then 3, then 15, so
// "2024-03-15". Nothing checks the range, and a stored 0 comes out as "0000-00-00".
std::string date_text(int32_t date) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  return out;
}

// The number is packed as hhmmsscc, its leading zero lost: 9053007 splits into 9, 5, 30 and 7 and
// reads "09:05:30.07".
std::string time_text(int32_t time) {
  char out[48];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d.%02d", time / 1000000, time / 10000 % 100, time / 100 % 100,
                time % 100);
  return out;
}

// Taking the array by reference keeps the field's size in its type, which a plain pointer would
// lose.
template <size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(clip(field_text(field)));
}

std::string csv_field(const std::string& stored) {
  // Quoting is decided on the printable form, since that is what gets written. Inside quotes each
  // quote is doubled: a "b", c becomes "a ""b"", c".
  const std::string text = printable_text(stored);
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string json_string(std::string_view text) {
  std::string out = "\"";
  // The step is the size decode_character leaves for the character just read, so one of several
  // bytes is copied whole and never examined from its middle.
  for (size_t at = 0, size = 1; at < text.size(); at += size) {
    const int32_t c = decode_character(text, at, size);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0) {
      out += "\xEF\xBF\xBD";
    } else if (is_control_character(c)) {
      char escaped[16];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
      out += escaped;
    } else {
      out.append(text.substr(at, size));
    }
  }
  return out + '"';
}

constexpr std::string_view kBy = "by ";
constexpr std::string_view kSudoFrom = "sudo from ";

}  // namespace

ChangeEntry change_entry(const ChangeAuthor& author, std::string_view what) {
  ChangeEntry entry{author.user, {}};
  // A prefix shorter than the name means the operator field cannot hold it all, so the description
  // has to carry the whole name.
  const bool cut = text_prefix(author.user, kLoginWidth).size() < author.user.size();
  if (!cut && author.sudo_from.empty()) {
    entry.description = "warden-admin " + std::string(what);
    return entry;
  }
  std::string names;
  if (cut) names = std::string(kBy) + author.user;
  if (!author.sudo_from.empty()) names += (names.empty() ? "" : ", ") + std::string(kSudoFrom) + author.sudo_from;
  const std::string tail = " (" + names + ")";
  // Names come first and the what gets the rest: " (sudo from alice)" takes 18 of 40 places and
  // leaves 22. The comparison keeps the unsigned subtraction from wrapping when the tail alone
  // fills the width; the what is then dropped.
  const size_t room = tail.size() < kDescriptionWidth ? kDescriptionWidth - tail.size() : 0;
  entry.description = std::string(clip(text_prefix(what, room))) + tail;
  return entry;
}

// Reads back what change_entry writes: a description ending in " (by administrator, sudo from
// alice)" gives administrator, then alice.
std::vector<std::string> entry_users(const LogRecord& entry) {
  const std::string description = text_of(entry.description);
  // The list starts with the operator field and so is never empty; csv_row and json_line call
  // front() on it unchecked.
  std::vector<std::string> users{text_of(entry.operatorcode)};
  // Only a change's entry, as warden-admin writes it, names its user there.
  if (entry.action != kActionRightChanged || entry.windownumber != 0 || description.empty() ||
      description.back() != ')')
    return users;
  // The last bracket is the one wanted, because the what before it may contain brackets of its
  // own.
  const size_t open = description.rfind(" (");
  if (open == std::string::npos) return users;
  std::string by, sudo_from;
  std::string_view names = std::string_view(description).substr(open + 2);
  names.remove_suffix(1);
  while (!names.empty()) {
    const size_t comma = names.find(", ");
    const std::string_view part = names.substr(0, comma);
    // A "by" part counts only once and only ahead of the sudo part, the order change_entry uses.
    // The names found are applied after the loop, so one unknown part leaves just the operator
    // field.
    if (part.substr(0, kBy.size()) == kBy && by.empty() && sudo_from.empty())
      by = part.substr(kBy.size());
    else if (part.substr(0, kSudoFrom.size()) == kSudoFrom && sudo_from.empty())
      sudo_from = part.substr(kSudoFrom.size());
    else
      return users;  // a description of the host's own that ends in brackets
    names = comma == std::string_view::npos ? std::string_view() : names.substr(comma + 2);
  }
  if (!by.empty()) users[0] = by;
  if (!sudo_from.empty()) users.push_back(sudo_from);
  return users;
}

std::optional<int32_t> parse_date(std::string_view text) {
  std::string digits;
  if (text.size() == 8 && all_digits(text)) {
    digits = text;
  } else if (text.size() == 10 && text[4] == '-' && text[7] == '-' && all_digits(text.substr(0, 4)) &&
             all_digits(text.substr(5, 2)) && all_digits(text.substr(8, 2))) {
    digits = std::string(text.substr(0, 4)) + std::string(text.substr(5, 2)) + std::string(text.substr(8, 2));
  } else {
    return std::nullopt;
  }
  const int32_t date = std::stoi(digits);
  const int year = date / 10000, month = date / 100 % 100, day = date % 100;
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // This has to come before the table lookup below, where a month of 0 or 13 would index outside
  // kDays.
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  // Century years are leap only when divisible by 400: 2000-02-29 is accepted, 1900-02-29 refused.
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  return date;
}

// The column order must match csv_row. Neither ends its line; that is left to the caller.
std::string csv_header() {
  return "date,time,user,application,application_name,window,action,machine,description";
}

// row.entry is dereferenced unchecked, so it must point to a live record. Only the first user gets
// the column; a sudo caller still shows in the description.
std::string csv_row(const AuditRow& row) {
  const LogRecord& e = *row.entry;
  return date_text(e.date) + ',' + time_text(e.time) + ',' + csv_field(entry_users(e).front()) + ',' +
         std::to_string(e.application) + ',' + csv_field(row.application_name) + ',' +
         std::to_string(e.windownumber) + ',' + std::to_string(e.action) + ',' +
         csv_field(text_of(e.machinename)) + ',' + csv_field(text_of(e.description));
}

// Texts go to json_string without printable_text, so control characters survive as escapes here
// while the CSV shows their printable form.
std::string json_line(const AuditRow& row) {
  const LogRecord& e = *row.entry;
  return "{\"date\":" + json_string(date_text(e.date)) + ",\"time\":" + json_string(time_text(e.time)) +
         ",\"user\":" + json_string(entry_users(e).front()) +
         ",\"application\":" + std::to_string(e.application) +
         ",\"application_name\":" + json_string(row.application_name) +
         ",\"window\":" + std::to_string(e.windownumber) + ",\"action\":" + std::to_string(e.action) +
         ",\"machine\":" + json_string(text_of(e.machinename)) +
         ",\"description\":" + json_string(text_of(e.description)) + "}";
}

}  // namespace warden::admin
