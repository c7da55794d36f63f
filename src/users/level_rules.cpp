// The user form's rules; see level_rules.h.
#include "users/level_rules.h"

#include <charconv>
#include <system_error>

#include "common/text.h"
#include "store/tables.h"

namespace warden {

// Decides what the user form accepts, from the arguments alone: a workgroup text, a field's width,
// or a level weighed against the census of an application's users. Level changes are tested in
// order, with the fixed level refused before the milder rule for a sole Supervisor.
std::optional<int32_t> parse_workgroup(std::string_view text) {
  text = clip(text);
  text.remove_prefix(std::min(text.size(), text.find_first_not_of(' ')));
  if (text.empty()) return 0;
  if (text.front() == '+') text.remove_prefix(1);
  int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must use up the whole text, so "12a" is refused, as is one too large for int32_t.
  if (error != std::errc{} || end != text.data() + text.size() || value > kLargestWorkgroup ||
      value < -kLargestWorkgroup)
    return std::nullopt;
  return value;
}

bool fits_field(std::string_view text, int width) { return clip(text).size() <= static_cast<size_t>(width); }

bool new_user_must_be_supervisor(const Census& census) { return census.supervisors == 0; }

bool level_fixed_at_supervisor(const Census& census, int32_t stored) {
  return census.supervisors == 1 && stored == kSupervisor && census.others > 0;
}

bool level_change_allowed(const Census& census, int32_t stored, int32_t wanted) {
  if (wanted == stored) return true;
  if (level_fixed_at_supervisor(census, stored)) return false;
  // With exactly one Supervisor, others is 0 by now, because the fixed case has already returned.
  if (census.supervisors <= 1 && stored == kSupervisor) return wanted != kOperator && wanted != kInquirer;
  return true;
}

bool delete_allowed(const Census& census, int32_t stored) {
  return stored != kSupervisor || census.supervisors != 1 || census.others == 0;
}

}  // namespace warden
