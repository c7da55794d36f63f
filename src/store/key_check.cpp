// The store key check; see key_check.h.
#include "store/key_check.h"

#include <sodium.h>

#include <cstddef>
#include <cstring>
#include <optional>

#include "common/build_variant.h"
#include "common/library_lock.h"
#include "common/text.h"
#include "store/scramble.h"
#include "store/security_tables.h"
#include "store/settings.h"

namespace warden {
namespace {

const store::FieldDef kKeyCheckFields[] = {
    {"hash", store::FieldType::Text, offsetof(KeyCheckRecord, hash), kKeyCheckWidth},
};

std::optional<KeyCheck> remembered GUARDED_BY(library_mutex);

// The utility that mends a check, as this build names it.
constexpr const char* kUtility = compatibility_build ? "wdinit" : "wdinit15";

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

// What check_of() writes: 32 lower-case hex digits.
bool is_check(std::string_view text) {
  if (text.size() != kKeyCheckWidth) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

// ---- the stored text as evidence of the key

// True when `text` is UTF-8 without control characters, as the windows and
// warden-admin store logins and names; a field filled to its width may end
// in a character cut by an earlier build. With `capitals`, no ASCII
// lower-case letter either (names are stored upper-cased; earlier builds
// upper-cased only ASCII letters, so other letters are not judged).
bool reads_as_text(std::string_view text, size_t width, bool capitals) {
  for (size_t at = 0; at < text.size();) {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c < 0x20 || c == 0x7F) return false;
    if (capitals && c >= 'a' && c <= 'z') return false;
    const size_t size = character_size(text, at);
    if (c >= 0x80 && size == 1) {
      // A lead byte whose character the width cut: only at the field's end.
      const size_t wanted = c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
      if (wanted == 0 || at + wanted <= text.size() || text.size() != width) return false;
      for (size_t i = at + 1; i < text.size(); ++i)
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) return false;
      return true;
    }
    at += size;
  }
  return true;
}

enum class StoredText : uint8_t {
  None,     // no login and no name is stored: nothing can be misread
  Reads,    // every stored login and name reads as text under this key
  Garbled,  // some do not: they were scrambled with another key
  Failed,   // a table could not be read; see the store's error
};

// Reads every record of one table and judges its scrambled field.
template <typename Record, size_t N>
StoredText judge_table(const store::TableDef& def, const std::string& full_name, char (Record::*field)[N],
                       bool capitals, StoredText sofar) REQUIRES(library_mutex) {
  store::Table* table = nullptr;
  int32_t code = store::open(table, def, full_name);
  if (code == store::kFileNotFound) return sofar;  // an incomplete file: WdInit completes it
  if (code != 0) return StoredText::Failed;
  store::command(table, "QUICKSCAN=on");
  Record record{};
  code = store::set_start(table, store::kPhysicalOrder);
  while (code == 0 && (code = store::next(table, &record)) == 0) {
    const std::string_view stored = field_text(record.*field);
    if (clip(stored).empty()) continue;  // blanks under any key: no evidence
    const std::string text(clip(scramble_prefix(stored, settings().store_key, N)));
    if (!reads_as_text(text, N, capitals)) {
      code = store::kRecordNotAvailable;
      sofar = StoredText::Garbled;
      break;
    }
    if (sofar == StoredText::None) sofar = StoredText::Reads;
  }
  store::close(table);
  return code == store::kRecordNotAvailable ? sofar : StoredText::Failed;
}

// What the file's logins and names say of this station's key.
StoredText judge_stored_text() REQUIRES(library_mutex) {
  StoredText verdict = judge_table(kNamesTable, names_table.full_name, &NameRecord::name, true, StoredText::None);
  if (verdict == StoredText::None || verdict == StoredText::Reads)
    verdict = judge_table(kOperatorsTable, operators_table.full_name, &OperatorRecord::login, false, verdict);
  return verdict;
}

// ---- judging and making

// The answer for a file that does not hold exactly one check, and whether
// this key's check is to be made (replacing every record of the table).
KeyCheck judge_without_one(store::Table* table, size_t checks, KeyCheckUse use, bool& make)
    REQUIRES(library_mutex) {
  make = false;
  if (checks >= 2 && use != KeyCheckUse::Complete) return KeyCheck::Several;
  const StoredText text = judge_stored_text();
  if (text == StoredText::Failed) return KeyCheck::Failed;
  if (checks >= 2) {
    if (text == StoredText::Garbled) return KeyCheck::Disagrees;
    make = true;
    return KeyCheck::Agrees;
  }
  // A file that holds nothing scrambled cannot be misread: any key may start it.
  if (text == StoredText::None) {
    make = use != KeyCheckUse::Look;
    return KeyCheck::Agrees;
  }
  // Record numbers are never handed out twice: a number handed out means a
  // check was there and was deleted. The stored text alone cannot prove a
  // key (one that differs from the file's in a few low bits still reads
  // letters as letters), so only the administrator's WdInit makes it again.
  const int64_t last = store::last_number(table);
  if (last < 0) return KeyCheck::Failed;
  if (last > 0 && use != KeyCheckUse::Complete) return KeyCheck::Removed;
  if (text == StoredText::Garbled) return KeyCheck::Disagrees;
  make = use != KeyCheckUse::Look;
  return KeyCheck::Agrees;
}

// Leaves this key's check as the table's only record.
int32_t make_check(store::Table* table, const std::string& mine) {
  KeyCheckRecord record{};
  int32_t code = store::set_start(table, store::kPhysicalOrder);
  while (code == 0 && (code = store::next(table, &record)) == 0) code = store::erase(table);
  if (code != store::kRecordNotAvailable) return code;
  store::clear(kKeyCheckTable, &record);
  set_field(record.hash, mine);
  return store::add(table, &record);
}

KeyCheck compare_or_make(store::Table* table, KeyCheckUse use) REQUIRES(library_mutex) {
  const std::string mine = check_of(settings().store_key);
  std::vector<std::string> checks;
  bool make = false;
  KeyCheck looked = KeyCheck::Agrees;
  {
    // One read transaction: the checks, the stored text and the table's
    // last number must be one moment's, or another station's check made in
    // between would look like a deleted one.
    store::ReadScope moment(table);
    if (read_store_key_checks(table, checks) != 0) return KeyCheck::Failed;
    if (checks.size() != 1) looked = judge_without_one(table, checks.size(), KeyCheckUse::Look, make);
  }
  if (checks.size() != 1) {
    // Refused or failed as it stands: nothing to write, so no write lock.
    // A check that looks deleted or doubled is looked at again under the
    // write lock before a station is refused for it: on the server a number
    // drawn by another station's check not yet committed already counts as
    // handed out.
    const bool confirm = looked == KeyCheck::Removed || looked == KeyCheck::Several;
    if (use == KeyCheckUse::Look || looked == KeyCheck::Failed ||
        (use == KeyCheckUse::Station && looked != KeyCheck::Agrees && !confirm))
      return looked;
    // The look and the making are one transaction, so two stations cannot
    // both make one.
    store::Batch batch(table);
    if (!batch.active()) return confirm ? looked : KeyCheck::Failed;
    if (read_store_key_checks(table, checks) != 0) return KeyCheck::Failed;
    if (checks.size() != 1) {
      const KeyCheck answer = judge_without_one(table, checks.size(), use, make);
      if (make && make_check(table, mine) != 0) return KeyCheck::Failed;
      if (batch.commit() != 0) return KeyCheck::Failed;
      return answer;
    }
    if (batch.commit() != 0) return KeyCheck::Failed;
  }
  return checks.front() == mine ? KeyCheck::Agrees : KeyCheck::Disagrees;
}

}  // namespace

const store::TableDef kKeyCheckTable{"keycheck", sizeof(KeyCheckRecord), kKeyCheckFields, 1, nullptr, 0};

int32_t read_store_key_checks(store::Table* table, std::vector<std::string>& checks) {
  checks.clear();
  KeyCheckRecord record{};
  int32_t code = store::set_start(table, store::kPhysicalOrder);
  while (code == 0 && (code = store::next(table, &record)) == 0)
    if (is_check(field_text(record.hash))) checks.emplace_back(field_text(record.hash));
  if (code == store::kRecordNotAvailable) return 0;
  checks.clear();
  return code;
}

KeyCheck check_store_key(KeyCheckUse use) {
  if (remembered) return *remembered;
  const std::string name = data_folder_text + kKeyCheckTable.name;
  store::Table* table = nullptr;
  int32_t code = store::open(table, kKeyCheckTable, name);
  if (code == store::kFileNotFound) {
    // Made only inside a data file that is there: a missing file is the
    // caller's to report, as without a check.
    store::Table* names = nullptr;
    if (store::open(names, kNamesTable, names_table.full_name) == store::kFileNotFound) return KeyCheck::NoFile;
    store::close(names);
    // A file from before checks existed: judged by what it holds.
    if (use == KeyCheckUse::Look) {
      const StoredText text = judge_stored_text();
      return text == StoredText::Failed    ? KeyCheck::Failed
             : text == StoredText::Garbled ? KeyCheck::Disagrees
                                           : KeyCheck::Agrees;
    }
    // Another station may make it at the same moment: then open its.
    store::create(kKeyCheckTable, name);
    code = store::open(table, kKeyCheckTable, name);
  }
  if (code != 0) return KeyCheck::Failed;
  const KeyCheck answer = compare_or_make(table, use);
  store::close(table);
  if ((answer == KeyCheck::Agrees || answer == KeyCheck::Disagrees) && use != KeyCheckUse::Look) remembered = answer;
  return answer;
}

std::string store_key_refusal(KeyCheckUse use) {
  switch (check_store_key(use)) {
    case KeyCheck::Agrees:
    case KeyCheck::NoFile:
      return {};
    case KeyCheck::Disagrees:
      return "The storekey in this station's Warden.Ini is not the key of the security file, so "
             "nothing is read or written here.|Ask your administrator for the installation's "
             "storekey.";
    case KeyCheck::Several:
      return std::string("The security file holds more than one check of its storekey, so no station can tell "
                         "whether its key is the installation's; nothing is read or written here.|Your "
                         "administrator keeps the right one by running ") +
             kUtility + " with the installation's storekey.";
    case KeyCheck::Removed:
      return std::string("The check of the storekey was deleted from the security file, so no station can tell "
                         "whether its key is the installation's; nothing is read or written here.|Your "
                         "administrator makes it again by running ") +
             kUtility + " with the installation's storekey.";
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
