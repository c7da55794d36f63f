// Installation settings read from Warden.Ini (section "Warden"): the two
// scrambler keys, the journal mode and the record store's driver. They are read once per load, with the
// same search as the data folder: the working directory's Warden.Ini, then
// the system's. A missing key keeps its built-in value.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "common/library_lock.h"

namespace warden {

struct Settings {
  uint32_t store_key;   // "storekey": store_scramble; every station must agree
  uint32_t crypt_key;   // "cryptkey": WD_CRYPT
  bool wal_journal;     // "journal" = wal: for a data folder on a local disk
  bool postgresql;      // "driver" = postgresql: the tables are kept on a database server
  std::string connection;  // "connection": the server's libpq connection string
  // What could not be read, as a message for the administrator each (a key
  // that is not a decimal or 0x hex number keeps the built-in value).
  std::vector<std::string> problems;
};

// The settings of this load, read on first use.
const Settings& settings() REQUIRES(library_mutex);

// True when a libpq connection string carries a password, in any of its
// forms (password=..., a URI's user:secret@ or ?password=); one libpq
// cannot read counts when it mentions a password anywhere, in any case.
bool connection_names_password(const std::string& connection);

// Why `connection` is refused, "" when it names no password. A password
// there stands in the clear in a file every station shares (or in a
// command line every process list shows), so it is never used: the
// message says where it belongs instead. It does not repeat the string.
std::string connection_password_refusal(const std::string& connection);

// Reads the settings again (tests change Warden.Ini between cases).
void reload_settings() REQUIRES(library_mutex);

// The path of the working directory's Warden.Ini and of the system's.
std::string local_ini_path();
std::string system_ini_path();

// Reads `key` of section "Warden" from the local INI, then the system INI;
// empty when neither has it.
std::string read_warden_setting(const char* key);

}  // namespace warden
