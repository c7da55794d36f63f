// The store key check; see key_check.h.
#include "store/key_check.h"

#include <sodium.h>

#include <cstddef>
#include <cstring>
#include <optional>

#include "common/text.h"
#include "store/security_tables.h"
#include "store/settings.h"

namespace warden {
namespace {

const store::FieldDef kKeyCheckFields[] = {
    {"hash", store::FieldType::Text, offsetof(KeyCheckRecord, hash), kKeyCheckWidth},
};

std::optional<KeyCheck> remembered;

// The check of a key: 16 bytes of BLAKE2b over a fixed text and the key, in hex.
std::string check_of(uint32_t key) {
  static const char kContext[] = "Warden store key check";
  unsigned char input[sizeof kContext + 4];
  std::memcpy(input, kContext, sizeof kContext);
  for (int b = 0; b < 4; ++b) input[sizeof kContext + b] = static_cast<unsigned char>(key >> (8 * b));
  unsigned char hash[kKeyCheckWidth / 2];
  crypto_generichash(hash, sizeof hash, input, sizeof input, nullptr, 0);
  char hex[kKeyCheckWidth + 1];
  sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
  return std::string(hex, kKeyCheckWidth);
}

KeyCheck compare_or_make(store::Table* table, bool may_make) {
  const std::string mine = check_of(settings().store_key);
  KeyCheckRecord record{};
  int32_t code = store::get_by_number(table, 1, &record);
  if (code == store::kRecordNotFound && !may_make) return KeyCheck::Agrees;
  if (code == store::kRecordNotFound) {
    // The first station (or WdInit) to use a file without a check makes it,
    // in one transaction with the look, so two stations cannot both make one.
    store::Batch batch(table);
    if (!batch.active()) return KeyCheck::Failed;
    code = store::get_by_number(table, 1, &record);
    if (code == store::kRecordNotFound) {
      set_field(record.hash, mine);
      if (store::add(table, &record) != 0 || batch.commit() != 0) return KeyCheck::Failed;
      return KeyCheck::Agrees;
    }
    if (batch.commit() != 0) return KeyCheck::Failed;
  }
  if (code != 0) return KeyCheck::Failed;
  return field_text(record.hash) == mine ? KeyCheck::Agrees : KeyCheck::Disagrees;
}

}  // namespace

const store::TableDef kKeyCheckTable{"keycheck", sizeof(KeyCheckRecord), kKeyCheckFields, 1, nullptr, 0};

KeyCheck check_store_key(bool may_make) {
  if (remembered) return *remembered;
  const std::string name = data_folder_text + kKeyCheckTable.name;
  store::Table* table = nullptr;
  int32_t code = store::open(table, kKeyCheckTable, name);
  if (code == store::kFileNotFound && !may_make) return KeyCheck::Agrees;
  if (code == store::kFileNotFound) {
    // Made only inside a data file that is there: a missing file is the
    // caller's to report, as without a check.
    store::Table* names = nullptr;
    if (store::open(names, kNamesTable, names_table.full_name) == store::kFileNotFound) return KeyCheck::NoFile;
    store::close(names);
    // Another station may make it at the same moment: then open its.
    store::create(kKeyCheckTable, name);
    code = store::open(table, kKeyCheckTable, name);
  }
  if (code != 0) return KeyCheck::Failed;
  const KeyCheck answer = compare_or_make(table, may_make);
  store::close(table);
  if (answer != KeyCheck::Failed && may_make) remembered = answer;
  return answer;
}

std::string store_key_refusal(bool may_make) {
  switch (check_store_key(may_make)) {
    case KeyCheck::Agrees:
    case KeyCheck::NoFile:
      return {};
    case KeyCheck::Disagrees:
      return "The storekey in this station's Warden.Ini is not the key of the security file, so "
             "nothing is read or written here.|Ask your administrator for the installation's "
             "storekey.";
    case KeyCheck::Failed:
      break;
  }
  return "Unable to check the storekey of the security file : " + store::error_text() +
         (store::error_code() == store::kFileSystemError
              ? " (" + store::driver_text() + " (" + std::to_string(store::driver_code()) + "))"
              : std::string());
}

void forget_store_key_check() { remembered.reset(); }

}  // namespace warden
