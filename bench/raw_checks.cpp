// The raw routes of an access check; see raw_checks.h.
#include "raw_checks.h"

#include <cstdlib>
#include <vector>

#include "access/audit.h"
#include "platform/platform.h"
#include "store/tables.h"

namespace warden::bench {
namespace {

// `text` blank padded (or cut) to `width` bytes.
std::string padded(const std::string& text, size_t width) {
  // Adding `width` blanks before the cut means substr yields exactly `width` bytes: "ab" at width
  // 4 grows to six bytes and is cut to "ab" and two blanks. The fixed lengths given when binding
  // rely on this, as a shorter buffer would be read past its end.
  return (text + std::string(width, ' ')).substr(0, width);
}

}  // namespace

int32_t raw_answer(bool level_found, int32_t level, bool area_found, int32_t area) {
  if (!level_found || level == kNoAccess) return 0;
  // Tested before the area, so a statement that reads no area row still gives a Supervisor every
  // right.
  if (level == kSupervisor) return kEveryRight;
  return area_found ? area : 0;
}

// The file member is declared before the statement, so the connection is open when prepare runs on
// it.
RawFileCheck::RawFileCheck(const std::string& db, const char* sql, int32_t application, int32_t operator_number)
    : file_(db), stmt_(file_.prepare(sql)), application_(application), operator_(operator_number) {}

int32_t RawFileCheck::answer(int32_t area) {
  sqlite3_bind_int(stmt_, 1, application_);
  sqlite3_bind_int(stmt_, 2, operator_);
  sqlite3_bind_int(stmt_, 3, area);
  bool level_found = false, area_found = false;
  int32_t level = 0, value = 0;
  // The query sets no row order, so each row's hash decides whether it fills the level or the
  // area's value.
  while (sqlite3_step(stmt_) == SQLITE_ROW) {
    const bool is_level = sqlite3_column_int(stmt_, 0) == kLevelHash;
    (is_level ? level_found : area_found) = true;
    (is_level ? level : value) = sqlite3_column_int(stmt_, 1);
  }
  // Needed before the next call binds again: SQLite refuses new bindings on a statement that has
  // been stepped and not reset.
  sqlite3_reset(stmt_);
  return raw_answer(level_found, level, area_found, value);
}

RawFileEntry::RawFileEntry(RawFile& file, const std::string& login, int32_t application, int32_t area_number,
                           const std::string& area)
    : stmt_(file.prepare("INSERT INTO log (operatorcode, application, windownumber, action, date, time, "
                         "machinename, description) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")),
      login_(padded(login, kLoginWidth)),
      machine_(padded(std::string(machine_name()), kMachineNameWidth)),
      description_(padded(area, kDescriptionWidth)) {
  // Copied in: the texts' buffers move with the entry.
  sqlite3_bind_blob(stmt_, 1, login_.data(), kLoginWidth, SQLITE_TRANSIENT);
  sqlite3_bind_int(stmt_, 2, application);
  sqlite3_bind_int(stmt_, 3, area_number);
  sqlite3_bind_int(stmt_, 4, kActionUsed);
  // Date and time are read here once, so repeated inserts of one entry carry the same stamp.
  sqlite3_bind_int(stmt_, 5, platform::today());
  sqlite3_bind_int(stmt_, 6, platform::clock());
  sqlite3_bind_blob(stmt_, 7, machine_.data(), kMachineNameWidth, SQLITE_TRANSIENT);
  sqlite3_bind_blob(stmt_, 8, description_.data(), kDescriptionWidth, SQLITE_TRANSIENT);
}

bool RawFileEntry::insert() {
  const bool done = sqlite3_step(stmt_) == SQLITE_DONE;
  // Reset keeps the bindings, so the next call can insert the same values again.
  sqlite3_reset(stmt_);
  return done;
}

int32_t server_check_answer(RawServer& raw, const char* name, int count, const char* const* values,
                            const int* lengths) {
  std::vector<int> formats(static_cast<size_t>(count), 1);
  // Parameters go out in binary (format 1), while the final 0 asks for results as text, hence the
  // atoi below.
  PGresult* r = PQexecPrepared(raw.conn(), name, count, values, lengths, formats.data(), 0);
  if (PQresultStatus(r) != PGRES_TUPLES_OK) {
    PQclear(r);
    // Distinct from 0, which is a valid answer meaning no rights.
    return -1;
  }
  bool level_found = false, area_found = false;
  int32_t level = 0, area = 0;
  for (int row = 0; row < PQntuples(r); ++row) {
    const bool is_level = std::atoi(PQgetvalue(r, row, 0)) == kLevelHash;
    (is_level ? level_found : area_found) = true;
    (is_level ? level : area) = std::atoi(PQgetvalue(r, row, 1));
  }
  // The row values belong to the result, so they are converted to integers before it is freed.
  PQclear(r);
  return raw_answer(level_found, level, area_found, area);
}

ServerCheckAndEntry::ServerCheckAndEntry(const std::string& login, int32_t application, int32_t operator_number,
                                         int32_t area_number, const std::string& area)
    : login_(padded(login, kLoginWidth)),
      machine_(padded(std::string(machine_name()), kMachineNameWidth)),
      description_(padded(area, kDescriptionWidth)),
      app_(static_cast<int16_t>(application)),
      op_(static_cast<int16_t>(operator_number)),
      window_(static_cast<int16_t>(area_number)),
      action_(kActionUsed),
      date_(platform::today()),
      time_(platform::clock()) {}

int32_t ServerCheckAndEntry::run(RawServer& raw, const char* name) const {
  // The order must match $1 to $9, and each entry pairs with the length at the same index: the
  // login is fourth, for $4, with kLoginWidth.
  const char* values[] = {app_.bytes,  op_.bytes,   window_.bytes,   login_.data(),       action_.bytes,
                          date_.bytes, time_.bytes, machine_.data(), description_.data()};
  const int lengths[] = {2, 2, 2, kLoginWidth, 2, 4, 4, kMachineNameWidth, kDescriptionWidth};
  return server_check_answer(raw, name, 9, values, lengths);
}

}  // namespace warden::bench
