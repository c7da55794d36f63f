// The demo's program areas and their actions, and how a rights value reads.
// An area's rights value has bit 0 for using the area and one bit per action
// after it; a Supervisors-only action is checked with that option instead.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace demo {

struct Action {
  std::string label;
  int32_t bit = 0;                // the right this action needs, besides using the area
  bool supervisors_only = false;  // checked as an area reserved for Supervisors
};

struct ProgramArea {
  std::string name;  // as passed to the access check
  std::vector<Action> actions;
};

const std::vector<ProgramArea>& program_areas();

// Whether `rights` (the area's value) lets the action run.
bool action_allowed(const Action& action, int32_t rights);

// "0x0000000F".
std::string rights_hex(int32_t rights);

// "Orders/Edit: allowed — rights 0x0000000F (Open, Add, Edit, Delete allowed)".
std::string check_report(const ProgramArea& area, const Action& action, int32_t rights);

}  // namespace demo
