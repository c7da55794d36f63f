// Table definitions: where each field of the record structs lives, and the
// keys over them. The column and index names are what a stored file holds.
#include "store/tables.h"

#include <cstddef>

namespace warden {
namespace {

using store::FieldDef;
using store::FieldType;
using store::KeyDef;

#define WD_TEXT(rec, member) \
  FieldDef{#member, FieldType::Text, offsetof(rec, member), sizeof(rec::member)}
#define WD_SHORT(rec, member, column) \
  FieldDef{column, FieldType::Short, offsetof(rec, member), 2}
#define WD_LONG(rec, member, column) \
  FieldDef{column, FieldType::Long, offsetof(rec, member), 4}

const FieldDef kOperatorFields[] = {
    WD_TEXT(OperatorRecord, login),
    WD_TEXT(OperatorRecord, firstname),
    WD_TEXT(OperatorRecord, surname),
    WD_TEXT(OperatorRecord, password),
    WD_SHORT(OperatorRecord, number, "number"),
};
const KeyDef kOperatorKeys[] = {
    {"ope_key", true, 2, {2, 1}},
    {"ope_loginkey", true, 1, {0}},
};

const FieldDef kAccessFields[] = {
    WD_SHORT(AccessRecord, application, "application"),
    WD_SHORT(AccessRecord, operator_number, "operator"),
    WD_SHORT(AccessRecord, hashnumber, "hashnumber"),
    WD_LONG(AccessRecord, access, "access"),
};
const KeyDef kAccessKeys[] = {
    {"acc_key", true, 3, {0, 1, 2}},
};

const FieldDef kNameFields[] = {
    WD_SHORT(NameRecord, appnumber, "appnumber"),
    WD_TEXT(NameRecord, name),
    WD_SHORT(NameRecord, hashnumber, "hashnumber"),
};
const KeyDef kNameKeys[] = {
    {"nam_key", true, 2, {0, 1}},
};

const FieldDef kLogFields[] = {
    WD_TEXT(LogRecord, operatorcode),
    WD_SHORT(LogRecord, application, "application"),
    WD_SHORT(LogRecord, windownumber, "windownumber"),
    WD_SHORT(LogRecord, action, "action"),
    WD_LONG(LogRecord, date, "date"),
    WD_LONG(LogRecord, time, "time"),
    WD_TEXT(LogRecord, machinename),
    WD_TEXT(LogRecord, description),
};
const KeyDef kLogKeys[] = {
    {"log_key", false, 2, {4, 5}},
};

#undef WD_TEXT
#undef WD_SHORT
#undef WD_LONG

template <typename T, size_t N>
constexpr uint8_t count_of(const T (&)[N]) {
  return static_cast<uint8_t>(N);
}

}  // namespace

const store::TableDef kOperatorsTable = {"ope", sizeof(OperatorRecord), kOperatorFields,
                                         count_of(kOperatorFields), kOperatorKeys,
                                         count_of(kOperatorKeys)};
const store::TableDef kAccessTable = {"access", sizeof(AccessRecord), kAccessFields,
                                      count_of(kAccessFields), kAccessKeys,
                                      count_of(kAccessKeys)};
const store::TableDef kNamesTable = {"sna", sizeof(NameRecord), kNameFields,
                                     count_of(kNameFields), kNameKeys, count_of(kNameKeys)};
const store::TableDef kLogTable = {"log", sizeof(LogRecord), kLogFields, count_of(kLogFields),
                                   kLogKeys, count_of(kLogKeys)};

}  // namespace warden
