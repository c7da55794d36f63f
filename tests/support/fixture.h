// The common test fixture: a fresh temporary folder holding a Warden.Ini
// that points at a data folder inside it, the headless backend installed
// with that folder as the working directory, and the library's shared state
// back as at load before and after each test.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"
#include "support/scripted_user.h"
#include "ui/headless/headless_backend.h"

namespace warden::test {

// A temporary folder removed with everything in it at the end.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

void write_file(const std::string& path, const std::string& content);
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);

// Resets every piece of the library's shared state to its value at load.
void reset_library_state();

class WardenTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Creates the data folder and the Ward file with the given tables
  // (all four by default), empty.
  void create_security_file(bool operators = true, bool access = true, bool names = true,
                            bool log = true);
  // What the first login of application `name` leaves behind: the table
  // names built, the name registered, the Access table open. Returns the
  // application's number (1 in a new file).
  int32_t first_login_state(const char* name = "PAYROLL");
  // The data file's path.
  std::string ward_db() const { return data + "/Ward.db"; }
  // Removes the security data behind the library's back: the data file, or
  // on the server the schema. No connection to it may be open.
  void remove_security_data();
  // Whether the security data exists: the file, or on the server the schema.
  bool security_data_exists() const;

  TempFolder temp;
  std::string work;  // the working directory, holds Warden.Ini
  std::string data;  // the data folder it names
  ui::headless::HeadlessBackend ui;
  ScriptedUser user;
};

}  // namespace warden::test
