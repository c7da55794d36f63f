// The user administration tests' setting: a Ward file with the application
// PAYROLL registered, users put straight into it (without password hashing,
// which the form does itself), and the user form run the way the browse
// runs it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/tables.h"
#include "support/fixture.h"
#include "ui/headless/headless_backend.h"

namespace warden::test {

inline constexpr int32_t kPayroll = 1;
inline constexpr const char* kForm = "Update Users - PAYROLL";
inline constexpr const char* kBrowse = "Browse Users - PAYROLL";

class UsersTest : public WardenTest {
 protected:
  void SetUp() override;

  // Adds a user with a blank password field (he cannot log in); his number
  // is his record number. With a level, his level in PAYROLL is set too.
  int16_t add_person(const std::string& login, const std::string& first, const std::string& last,
                     std::optional<int32_t> level = std::nullopt);
  // Logs `number` in to PAYROLL at `level`, as the login leaves the session.
  void logged_in(int16_t number, int32_t level = kSupervisor);
  // Runs the form for `request` on user `number` (0 for an insert), after
  // the re-read with change detection that the browse does; the record it
  // worked on is left in form_user.
  int32_t run_form(int32_t request, int16_t number = 0);
  OperatorRecord form_user{};
  // A user's record as stored now; nothing once he is deleted.
  std::optional<OperatorRecord> stored(int16_t number);
  std::optional<OperatorRecord> stored_by_surname(const std::string& surname);
  std::optional<int32_t> access(int16_t number, int16_t hashnumber);
  // What the data keeps, to compare before and after a change that must
  // keep nothing: the file's bytes, or on the server every record of the
  // four tables (there even a transaction rolled back spends record numbers).
  std::string kept();
};

// Forwards to a scripted person and notes every context menu shown,
// choosing the items given in turn (0: dismissed).
class MenuWatcher final : public ui::headless::Driver {
 public:
  explicit MenuWatcher(ui::headless::Driver& person) : person_(person) {}
  ui::Event next(ui::Window& window) override { return person_.next(window); }
  int32_t answer(const ui::MessageBox& box) override { return person_.answer(box); }
  int32_t choose_item(ui::Window&, const std::string& items) override {
    menus.push_back(items);
    if (choices.empty()) return 0;
    const int32_t choice = choices.front();
    choices.erase(choices.begin());
    return choice;
  }
  std::vector<std::string> menus;
  std::vector<int32_t> choices;

 private:
  ui::headless::Driver& person_;
};

}  // namespace warden::test
