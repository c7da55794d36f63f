// The first-user bootstrap: asked, pass after pass, until a first
// Supervisor is set up (an existing user picked, or a new user added) or
// the person declines to add one. A cancelled pick list or user form asks
// again, so the only way out without a Supervisor is an explicit No.
#include "login/bootstrap.h"

#include "login/pick_operator.h"
#include "store/record_store.h"
#include "store/security_tables.h"
#include "ui/toolkit.h"
#include "ui/window_request.h"
#include "users/operator_form.h"

namespace warden {
namespace {

constexpr const char* kGrantQuestion =
    "No users exist for this Application / Security Area. Do you want to grant access to an "
    "existing user ?";
constexpr const char* kAddQuestion =
    "No users exist for this Application / Security Area. Do you want to add a new user ?";

bool yes_to(const char* question) {
  return ui::message_box({"Security", question, ui::Icon::Question, ui::kButtonYes | ui::kButtonNo,
                          ui::kButtonYes}) == ui::kButtonYes;
}

// The owner of the questions; it stays open behind the list or the form.
ui::WindowDef security_manager_definition() {
  ui::WindowDef def;
  def.caption = "Security Manager";
  return def;
}

enum class Pass { Declined, Cancelled, Done };

// A cancelled list or form asks again.
Pass pass_after(int32_t response) { return response == ui::kResponseCancelled ? Pass::Cancelled : Pass::Done; }

Pass ask_once(int32_t application) REQUIRES(library_mutex) {
  // The Operators table is held by the login that runs the bootstrap.
  const bool users_exist = store::count(operators_table.handle) != 0;
  ui::Window manager(security_manager_definition());
  manager.open();
  Pass pass = Pass::Declined;
  if (users_exist && yes_to(kGrantQuestion)) {
    pass = pass_after(run_pick_operator(application));
  } else if (yes_to(kAddQuestion)) {
    OperatorRecord user{};
    pass = pass_after(run_operator_form(application, ui::kRequestInsert, user));
  }
  manager.close();
  return pass;
}

}  // namespace

int32_t run_first_user_bootstrap(int32_t application) {
  for (;;) {
    switch (ask_once(application)) {
      case Pass::Declined:
        return 0;
      case Pass::Done:
        return 1;
      case Pass::Cancelled:
        break;
    }
  }
}

}  // namespace warden
