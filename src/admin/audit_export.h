// The audit trail as warden-admin writes it out: dates as the administrator
// types them, and each Log entry as a CSV row or a JSON line. Apart from the
// command so the formats are plain functions of an entry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/tables.h"

namespace warden::admin {

// A date typed as yyyymmdd or yyyy-mm-dd, as the Log keeps it (yyyymmdd);
// nothing when it is neither or no such day exists.
std::optional<int32_t> parse_date(std::string_view text);

// An entry with the plain texts beside it: its application's name (empty
// when the number is not registered).
struct AuditRow {
  const LogRecord* entry;
  std::string application_name;
};

// The CSV header and a row: date (yyyy-mm-dd), time (hh:mm:ss.cc), user,
// application number and name, window, action, machine, description;
// fields quoted where they hold a comma, a quote or a line end.
std::string csv_header();
std::string csv_row(const AuditRow& row);

// One JSON object on one line with the same fields (numbers as numbers).
std::string json_line(const AuditRow& row);

}  // namespace warden::admin
