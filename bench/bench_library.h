// The library as a host finds it, pointed at one data folder, and a raw
// SQLite connection to the same file for the baselines. Kept apart from the
// benchmarks so the access and login ones set the library up alike.
#pragma once

#include <sqlite3.h>

#include <string>
#include <vector>

#include "ui/headless/headless_backend.h"

namespace warden::bench {

// While it lives, the library's state is that of a fresh load whose working
// directory is `folder`: a Warden.Ini there names the folder as the data
// folder (journal=wal when `wal`), and windows and boxes go to a headless
// backend that answers every box with its default. With a `connection`,
// the Warden.Ini chooses the PostgreSQL driver on that database instead of
// a data file. With a `data` folder, the Warden.Ini in `folder` names that
// one instead (so processes sharing a data folder never rewrite each
// other's settings). Only one at a time.
class LibraryAt {
 public:
  LibraryAt(const std::string& folder, bool wal, const std::string& connection = "", const std::string& data = "");
  ~LibraryAt();
  LibraryAt(const LibraryAt&) = delete;
  LibraryAt& operator=(const LibraryAt&) = delete;

  // The data file: "<data folder>/Ward.db".
  std::string db() const { return folder_ + "/Ward.db"; }
  // The boxes shown so far; a benchmark whose subject showed one measured a
  // failure, not the work.
  const std::vector<ui::MessageBox>& boxes() const { return ui_.boxes(); }
  // The person at the windows (not owned; none: every window is closed).
  void set_driver(ui::headless::Driver* driver) { ui_.set_driver(driver); }

 private:
  std::string folder_;
  ui::headless::HeadlessBackend ui_;
};

// Puts `number` in the session of `application` at `level` as a login
// would leave him: his Operators record (login `login`) and level record
// written first, since a session answers only for a user the file holds.
// Needs the Access table open; aborts when a write fails.
void log_in(int32_t application, int16_t number, int32_t level, const std::string& login);

// A connection of its own to a data file with the store's settings (a full
// sync at each commit, a 10 s busy wait), for baselines that do by hand
// what the library does. Statements made by prepare() are finalised with
// it. Aborts the process when the file cannot be opened or a statement
// prepared: a baseline that did nothing would make any subject look slow.
class RawFile {
 public:
  explicit RawFile(const std::string& path);
  ~RawFile();
  RawFile(const RawFile&) = delete;
  RawFile& operator=(const RawFile&) = delete;

  sqlite3_stmt* prepare(const char* sql);
  // The first column of a one-row query, run once.
  int64_t scalar(const char* sql);
  sqlite3* db() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
  std::vector<sqlite3_stmt*> statements_;
};

// The least a check answered from what the process knows must cost: one
// read of the data file's 100-byte header (pread on a descriptor of its
// own), what the library reads to see that nothing was committed since.
// Aborts the process when the file cannot be opened.
class HeaderRead {
 public:
  explicit HeaderRead(const std::string& path);
  ~HeaderRead();
  HeaderRead(const HeaderRead&) = delete;
  HeaderRead& operator=(const HeaderRead&) = delete;
  // One pread of the header; false when it read less.
  bool read();

 private:
  int fd_ = -1;
};

}  // namespace warden::bench
