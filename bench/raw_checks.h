// The raw routes of an access check and of a login's count, for the
// baselines of the check, login and stations benchmarks: one prepared statement that reads what a check's
// answer rests on (the user still in the Operators table, his level record,
// the area's Access row), on a data file or on the server, the answer its
// rows give, and the raw insert of the Log entry "audit use" commits.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <string>

#include "bench_library.h"
#include "bench_server.h"

namespace warden::bench {

// The check's statement on a data file: ?1 application, ?2 operator (his
// number and record number), ?3 the area's number.
inline constexpr const char* kRawOperatorCheck =
    "SELECT a.hashnumber, a.access FROM ope o JOIN access a ON a.application = ?1 AND "
    "a.operator = o.number AND a.hashnumber IN (0, ?3) WHERE o.recno = ?2 AND o.number = ?2";
// A Supervisor's answer rests on his level alone: no area row is read.
inline constexpr const char* kRawSupervisorCheck =
    "SELECT a.hashnumber, a.access FROM ope o JOIN access a ON a.application = ?1 AND "
    "a.operator = o.number AND a.hashnumber = 0 WHERE o.recno = ?2 AND o.number = ?2";

// The count a login's start-up makes, as one raw query (?1 application):
// the operators whose level record in the application grants something.
// The numbers with such a record are gathered first, then the Operators
// table is read once (the table has no index on the number; a join read
// from the Access side would scan it once per record).
inline constexpr const char* kRawStartUpCount =
    "SELECT count(*) FROM ope WHERE number IN "
    "(SELECT operator FROM access WHERE application = ?1 AND hashnumber = 0 AND access <> 0)";

// What a first start-up adds before its count, as one raw statement (?1
// application): a level record for every operator number without one,
// from his initial access in the application (No Access without one).
inline constexpr const char* kRawAddLevels =
    "INSERT INTO access (application, operator, hashnumber, access) "
    "SELECT DISTINCT ?1, o.number, 0, coalesce(i.access, 0) FROM ope o "
    "LEFT JOIN access i ON i.application = ?1 AND i.operator = o.number AND i.hashnumber = -1 "
    "WHERE NOT EXISTS (SELECT 1 FROM access l WHERE l.application = ?1 AND l.operator = o.number "
    "AND l.hashnumber = 0)";

// The answer the rows read give, as the check gives it: every right to a
// Supervisor, nothing at No Access or without a level, else the area's.
int32_t raw_answer(bool level_found, int32_t level, bool area_found, int32_t area);

// One of the statements above on a connection of its own to a data file,
// in autocommit, for one application and operator.
class RawFileCheck {
 public:
  RawFileCheck(const std::string& db, const char* sql, int32_t application, int32_t operator_number);
  // The answer for the area numbered `area`.
  int32_t answer(int32_t area);
  RawFile& file() { return file_; }

 private:
  RawFile file_;
  sqlite3_stmt* stmt_;
  int32_t application_, operator_;
};

// The Log entry of a use, as "audit use" writes it (fields bound once; the
// area's name blank padded), inserted through `file`, each its own commit.
class RawFileEntry {
 public:
  RawFileEntry(RawFile& file, const std::string& login, int32_t application, int32_t area_number,
               const std::string& area);
  bool insert();

 private:
  sqlite3_stmt* stmt_;
  std::string login_, machine_, description_;
};

// On the server: the check's statement ($1 application, $2 operator, $3
// area, all smallint, binary), and the same with the Log entry inserted in
// one statement ($4 login, $5 action, $6 date, $7 time, $8 machine, $9
// description).
inline constexpr const char* kRawServerCheck =
    "SELECT a.hashnumber, a.access FROM ward.ope o JOIN ward.access a ON a.application = $1::smallint AND "
    "a.\"operator\" = o.number AND a.hashnumber IN (0, $3::smallint) "
    "WHERE o.recno = $2::smallint AND o.number = $2::smallint";
inline constexpr const char* kRawServerCheckAndEntry =
    "WITH entry AS (INSERT INTO ward.log (operatorcode, application, windownumber, action, date, time, "
    "machinename, description) VALUES ($4::bytea, $1::smallint, $3::smallint, $5::smallint, "
    "$6::integer, $7::integer, $8::bytea, $9::bytea)) "
    "SELECT a.hashnumber, a.access FROM ward.ope o JOIN ward.access a ON a.application = $1::smallint "
    "AND a.\"operator\" = o.number AND a.hashnumber IN (0, $3::smallint) "
    "WHERE o.recno = $2::smallint AND o.number = $2::smallint";

// The answer in the rows of a prepared check on the server; -1 when the
// statement failed.
int32_t server_check_answer(RawServer& raw, const char* name, int count, const char* const* values,
                            const int* lengths);

// The parameters of kRawServerCheckAndEntry for one check.
class ServerCheckAndEntry {
 public:
  ServerCheckAndEntry(const std::string& login, int32_t application, int32_t operator_number, int32_t area_number,
                      const std::string& area);
  // Runs the statement prepared under `name`; the answer, -1 on failure.
  int32_t run(RawServer& raw, const char* name) const;

 private:
  std::string login_, machine_, description_;
  Int2 app_, op_, window_, action_;
  Int4 date_, time_;
};

}  // namespace warden::bench
