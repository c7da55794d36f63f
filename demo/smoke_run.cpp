// The smoke run's checks, in the order of the program areas table.
#include "smoke_run.h"

#include <cstdio>

#include "demo_session.h"
#include "program_areas.h"

namespace demo {

// Prints one line about the user, then one line per action with the raw rights value, asking the
// session anew each time. It judges nothing itself.
void run_smoke_checks(const DemoSession& session) {
  std::printf("Application %s, number %d; user \"%s\" (login \"%s\"), level %s, workgroup %d\n",
              session.application_name().c_str(), session.application(), session.user_name().c_str(),
              session.user_login().c_str(), session.level_word().c_str(), session.workgroup());
  for (const ProgramArea& area : program_areas())
    for (const Action& action : area.actions)
      std::printf("%s/%s: 0x%08x\n", area.name.c_str(), action.label.c_str(),
                  static_cast<unsigned>(session.rights(area.name, action.supervisors_only)));
  std::fflush(stdout);
}

}  // namespace demo
