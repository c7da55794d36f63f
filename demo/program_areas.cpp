// The demo's program areas. Adding an area or an action is one line in the
// table below; the window and the smoke run both read it.
#include "program_areas.h"

#include <cstdio>

#include "demo_session.h"

namespace demo {

// Holds the table of areas and actions and turns a rights value into a verdict and a readable
// report. The table is built on first use and never changes, so callers may keep references into
// it.
const std::vector<ProgramArea>& program_areas() {
  static const std::vector<ProgramArea> areas = {
      {"Orders", {{"Open", 0}, {"Add", 1}, {"Edit", 2}, {"Delete", 3}}},
      {"Customers", {{"Open", 0}, {"Add", 1}, {"Edit", 2}, {"Delete", 3}}},
      {"Reports",
       {{"Open", 0}, {"Print", 1}, {"Export", 2}, {"Payroll report (Supervisors only)", 0, true}}},
  };
  return areas;
}

bool action_allowed(const Action& action, int32_t rights) {
  // Bit 0 is needed besides the action's own: Edit has bit 2, so it needs 1 | 4 = 5, and rights of
  // 4 alone are refused.
  const int32_t needed = 1 | (int32_t{1} << action.bit);
  return (rights & needed) == needed;
}

std::string rights_hex(int32_t rights) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<uint32_t>(rights));
  return text;
}

std::string check_report(const ProgramArea& area, const Action& action, int32_t rights) {
  std::string report = area.name + "/" + action.label + ": ";
  report += action_allowed(action, rights) ? "allowed" : "refused";
  report += " — rights " + rights_hex(rights);
  if (rights == kEveryRight) return report + " (every right)";
  // Tested before the area's bits, since this value answers the Supervisors-only question and says
  // nothing about the other actions. Rights 5 on Orders reach the loop and give "(Open, Edit
  // allowed)".
  if (action.supervisors_only) return report + " (reserved for Supervisors)";
  if ((rights & 1) == 0) return report + " (" + area.name + " refused)";
  std::string granted;
  for (const Action& other : area.actions) {
    if (other.supervisors_only || !action_allowed(other, rights)) continue;
    granted += (granted.empty() ? "" : ", ") + other.label;
  }
  return report + " (" + granted + " allowed)";
}

}  // namespace demo
