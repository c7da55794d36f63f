// Changing a data file behind the store's back, as a damaged installation
// or an older program would: only tests do this.
#pragma once

#include <string>

namespace warden::test {

// Runs SQL on the SQLite file at `path` (in the runs on the server: in
// the schema of that file, SQLite's CAST(... AS BLOB) turned into the
// server's convert_to); fails the test on an error.
void sqlite3_exec_on(const std::string& path, const std::string& sql);

// Makes every `event` ("INSERT", "UPDATE") on `table` of the file fail
// with `message` in the driver's own words: a trigger named `trigger` that
// raises it (on the server "disk full" carries SQLSTATE 53100, disk_full,
// anything else P0001). `when`, a condition on NEW's columns both SQL
// dialects read alike, refuses only the rows it holds for. drop_refusal()
// removes it.
void refuse_writes(const std::string& path, const std::string& trigger, const std::string& table,
                   const std::string& event, const std::string& message, const std::string& when = "");
void drop_refusal(const std::string& path, const std::string& trigger, const std::string& table);

// The schema a data file's tables have on the server ("<folder>/Ward.db"
// is "ward").
std::string schema_of(const std::string& path);

// What the file holds, to compare before and after a call that must not
// write: its bytes, or on the server everything its schema holds (each
// relation with its identity, columns, constraints, indexes and every row
// with its row version, so even a rewrite of the same values shows).
// Privileges are left out: tests take them away and give them back.
std::string stored_state(const std::string& path);

// Drops a key index from the file.
void sqlite3_drop_index(const std::string& path, const std::string& index);

}  // namespace warden::test
