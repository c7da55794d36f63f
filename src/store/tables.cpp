// Table definitions: where each field of the record structs lives, and the
// keys over them. The column and index names are what a stored file holds.
#include "store/tables.h"

#include <cstddef>

namespace warden {
namespace {

using store::FieldDef;
using store::FieldType;
using store::KeyDef;

// The column name is the member's own name turned into text, so renaming a member in the record
// struct also renames the stored column. The size comes from the array itself: login takes 8
// bytes, password 256.
#define TEXT_FIELD(rec, member) \
  FieldDef{#member, FieldType::Text, offsetof(rec, member), sizeof(rec::member)}
// The column name is given separately because it can differ from the member: operator_number is
// stored as "operator", a C++ keyword that no member could be called. The size is fixed at 2, so
// the member must be an int16_t.
#define SHORT_FIELD(rec, member, column) \
  FieldDef{column, FieldType::Short, offsetof(rec, member), 2}
#define LONG_FIELD(rec, member, column) \
  FieldDef{column, FieldType::Long, offsetof(rec, member), 4}

// An entry's place in this array is its field number. The keys below and kOpeNumberField (4) count
// on it, so a field put in the middle shifts both.
const FieldDef kOperatorFields[] = {
    TEXT_FIELD(OperatorRecord, login),
    TEXT_FIELD(OperatorRecord, firstname),
    TEXT_FIELD(OperatorRecord, surname),
    TEXT_FIELD(OperatorRecord, password),
    SHORT_FIELD(OperatorRecord, number, "number"),
};
// A key's place here is the number passed to the record store, kOpeKey 0 and kOpeLoginKey 1. The
// braces list field numbers in sorting order: {2, 1} is surname, then firstname.
const KeyDef kOperatorKeys[] = {
    // The browse lists operators in this order: its rows lie together.
    {"ope_key", true, 2, {2, 1}, true},
    {"ope_loginkey", true, 1, {0}},
};

// Offsets come from the compiler because the struct has padding: three shorts end at byte 6, but
// with the usual 4-byte alignment access starts at byte 8.
const FieldDef kAccessFields[] = {
    SHORT_FIELD(AccessRecord, application, "application"),
    SHORT_FIELD(AccessRecord, operator_number, "operator"),
    SHORT_FIELD(AccessRecord, hashnumber, "hashnumber"),
    LONG_FIELD(AccessRecord, access, "access"),
};
const KeyDef kAccessKeys[] = {
    // Every access check and listed row reads by it: one index, not two.
    {"acc_key", true, 3, {0, 1, 2}, true},
};

const FieldDef kNameFields[] = {
    SHORT_FIELD(NameRecord, appnumber, "appnumber"),
    TEXT_FIELD(NameRecord, name),
    SHORT_FIELD(NameRecord, hashnumber, "hashnumber"),
};
// Hashnumber is outside the key, so one application cannot hold the same name twice, even under
// two different hash numbers.
const KeyDef kNameKeys[] = {
    {"nam_key", true, 2, {0, 1}},
};

const FieldDef kLogFields[] = {
    TEXT_FIELD(LogRecord, operatorcode),
    SHORT_FIELD(LogRecord, application, "application"),
    SHORT_FIELD(LogRecord, windownumber, "windownumber"),
    SHORT_FIELD(LogRecord, action, "action"),
    LONG_FIELD(LogRecord, date, "date"),
    LONG_FIELD(LogRecord, time, "time"),
    TEXT_FIELD(LogRecord, machinename),
    TEXT_FIELD(LogRecord, description),
};
// Fields 4 and 5 are date and time. The key is not unique because two entries can fall in the same
// hundredth of a second.
const KeyDef kLogKeys[] = {
    {"log_key", false, 2, {4, 5}},
};

#undef TEXT_FIELD
#undef SHORT_FIELD
#undef LONG_FIELD

// The length is taken from the array's type, so passing a pointer does not compile. The result is
// a uint8_t: an array of 256 entries would come out as 0.
template <typename T, size_t N>
constexpr uint8_t count_of(const T (&)[N]) {
  return static_cast<uint8_t>(N);
}

}  // namespace

// A const object at namespace scope is private to its source file by default; the extern
// declarations in tables.h are what make these four visible elsewhere.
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
