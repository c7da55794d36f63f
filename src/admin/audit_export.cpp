// The audit trail's output formats; see audit_export.h.
#include "admin/audit_export.h"

#include <cstdio>

#include "common/text.h"

namespace warden::admin {
namespace {

bool all_digits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::string date_text(int32_t date) {
  char out[32];
  std::snprintf(out, sizeof out, "%04d-%02d-%02d", date / 10000, date / 100 % 100, date % 100);
  return out;
}

std::string time_text(int32_t time) {
  char out[48];
  std::snprintf(out, sizeof out, "%02d:%02d:%02d.%02d", time / 1000000, time / 10000 % 100, time / 100 % 100,
                time % 100);
  return out;
}

template <size_t N>
std::string text_of(const char (&field)[N]) {
  return std::string(clip(field_text(field)));
}

std::string csv_field(const std::string& text) {
  if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace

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
  if (month < 1 || month > 12 || day < 1) return std::nullopt;
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return std::nullopt;
  return date;
}

std::string csv_header() {
  return "date,time,user,application,application_name,window,action,machine,description";
}

std::string csv_row(const AuditRow& row) {
  const LogRecord& e = *row.entry;
  return date_text(e.date) + ',' + time_text(e.time) + ',' + csv_field(text_of(e.operatorcode)) + ',' +
         std::to_string(e.application) + ',' + csv_field(row.application_name) + ',' +
         std::to_string(e.windownumber) + ',' + std::to_string(e.action) + ',' +
         csv_field(text_of(e.machinename)) + ',' + csv_field(text_of(e.description));
}

std::string json_line(const AuditRow& row) {
  const LogRecord& e = *row.entry;
  return "{\"date\":" + json_string(date_text(e.date)) + ",\"time\":" + json_string(time_text(e.time)) +
         ",\"user\":" + json_string(text_of(e.operatorcode)) +
         ",\"application\":" + std::to_string(e.application) +
         ",\"application_name\":" + json_string(row.application_name) +
         ",\"window\":" + std::to_string(e.windownumber) + ",\"action\":" + std::to_string(e.action) +
         ",\"machine\":" + json_string(text_of(e.machinename)) +
         ",\"description\":" + json_string(text_of(e.description)) + "}";
}

}  // namespace warden::admin
