// Changing a data file behind the store's back, as a damaged installation
// or an older program would: only tests do this.
#pragma once

#include <string>

namespace warden::test {

// Runs SQL on the SQLite file at `path` (in the runs on the server: in
// the schema of that file, SQLite's CAST(... AS BLOB) turned into the
// server's convert_to); fails the test on an error.
void sqlite3_exec_on(const std::string& path, const std::string& sql);

// Drops a key index from the file.
void sqlite3_drop_index(const std::string& path, const std::string& index);

}  // namespace warden::test
