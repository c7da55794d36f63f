// Counting the users of an application by level, which the user form needs
// to keep a Supervisor in every application that has other users, and the
// users whose access a new user may start from.
#pragma once

#include <cstdint>
#include <string>
#include <vector>
#include "common/library_lock.h"

namespace warden {

// A user a new user's access can be copied from.
struct AccessTemplate {
  std::string login;  // plain
  int32_t number = 0;
};

struct Census {
  int32_t supervisors = 0;  // level Supervisor
  int32_t others = 0;       // level Operator or Inquirer
  std::vector<AccessTemplate> templates;  // the others, in the order read
  bool failed = false;  // the count is incomplete; its box was shown
};

// Reads every Operators record in the order of `key` (a key number or
// store::kPhysicalOrder) and looks up each user's level in `application`,
// creating the level records that are missing, in one transaction. Needs
// the Operators and Access tables open; the table's current record moves. A failure (the transaction
// cannot start, a read or write fails) shows its box and sets `failed`.
Census count_users(int32_t application, int key) REQUIRES(library_mutex);

}  // namespace warden
