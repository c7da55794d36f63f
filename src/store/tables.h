// The four security tables of the Ward file: record layouts and keys.
//
// Each record is a plain struct whose fields the rest of the system reads and
// writes directly; the TableDef beside it tells the record store where each
// field lives. Text fields are fixed width, blank padded and unterminated.
// OPE:PASSWORD is wider than a scrambled password: it holds two password
// verifiers (see passwords.h), never anything reversible.
#pragma once

#include <cstdint>

#include "store/record_store.h"

namespace warden {

// Widths of the text fields.
inline constexpr int kLoginWidth = 8;
inline constexpr int kFirstNameWidth = 20;
inline constexpr int kSurnameWidth = 20;
inline constexpr int kPasswordWidth = 256;
inline constexpr int kNameWidth = 43;
inline constexpr int kMachineNameWidth = 8;
inline constexpr int kDescriptionWidth = 40;

// Operators table "ope".
struct OperatorRecord {
  char login[kLoginWidth];          // scrambled login code
  char firstname[kFirstNameWidth];
  char surname[kSurnameWidth];
  char password[kPasswordWidth];    // password verifiers
  int16_t number;                   // operator number
};

// Access table "access".
struct AccessRecord {
  int16_t application;
  int16_t operator_number;
  int16_t hashnumber;  // area number, or one of the reserved numbers below
  int32_t access;
};

// Reserved hash numbers of the Access table.
inline constexpr int16_t kLevelHash = 0;
inline constexpr int16_t kInitialAccessHash = -1;
inline constexpr int16_t kWorkgroupHash = -10;

// Levels.
inline constexpr int32_t kNoAccess = 0;
inline constexpr int32_t kInquirer = 1;
inline constexpr int32_t kOperator = 2;
inline constexpr int32_t kSupervisor = 3;

inline constexpr int32_t kEveryRight = 2147483647;

// Names table "sna".
struct NameRecord {
  int16_t appnumber;
  char name[kNameWidth];  // upper-cased, then scrambled
  int16_t hashnumber;     // 0 for an application record
};

// Log table "log".
struct LogRecord {
  char operatorcode[kLoginWidth];
  int16_t application;
  int16_t windownumber;
  int16_t action;
  int32_t date;  // yyyymmdd, local
  int32_t time;  // hhmmsscc, local
  char machinename[kMachineNameWidth];
  char description[kDescriptionWidth];
};

extern const store::TableDef kOperatorsTable;
extern const store::TableDef kAccessTable;
extern const store::TableDef kNamesTable;
extern const store::TableDef kLogTable;

// Key numbers, as passed to the record store.
inline constexpr int kOpeKey = 0;       // surname, firstname; unique
inline constexpr int kOpeLoginKey = 1;  // login; unique
inline constexpr int kAccKey = 0;       // application, operator, hashnumber; unique
inline constexpr int kNamKey = 0;       // appnumber, name; unique
inline constexpr int kLogKey = 0;       // date, time; duplicates allowed

// Field numbers, as the record store's relations name fields.
inline constexpr int kOpeNumberField = 4;
inline constexpr int kAccApplicationField = 0;
inline constexpr int kAccOperatorField = 1;
inline constexpr int kAccHashField = 2;
inline constexpr int kAccAccessField = 3;

}  // namespace warden
