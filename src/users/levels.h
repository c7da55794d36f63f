// The four levels of a user in an application as the windows name them.
// The user browse and the user form show and read them alike.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "store/tables.h"

namespace warden {

// The levels in the order the form's Level box lists them.
inline constexpr std::array<int32_t, 4> kLevelsShown = {kSupervisor, kOperator, kInquirer, kNoAccess};

// "Supervisor", "Operator", "Inquirer" or "No Access"; nothing for a value
// outside 0 to 3 (a level record made from the initial access All Access).
inline std::optional<std::string_view> level_word(int32_t level) {
  switch (level) {
    case kSupervisor: return "Supervisor";
    case kOperator: return "Operator";
    case kInquirer: return "Inquirer";
    case kNoAccess: return "No Access";
    default: return std::nullopt;
  }
}

// The browse's Level column: the word, or the stored value itself, so that a
// level no window can choose still shows what the file holds (10 characters
// hold every 32-bit value but the most negative ones).
inline std::string level_column_text(int32_t level) {
  if (auto word = level_word(level)) return std::string(*word);
  return std::to_string(level).substr(0, 10);
}

}  // namespace warden
