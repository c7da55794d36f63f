// The same small host in C++, through warden.hpp: log in to ORDERS, ask for
// the rights of two program areas, log out.
#include <cstdio>
#include <string>

#include <warden/warden.hpp>

int main() {
  int32_t app = warden::login("ORDERS", warden::login_options::run_without_users);
  if (app == 0) {
    std::fprintf(stderr, "not logged in\n");
    return 1;
  }
  if (app == 3) app = warden::application_number("ORDERS");  // nobody has access yet
  std::printf("Warden %d, application %d, user \"%s\"\n", warden::version(), app,
              warden::current_name(app).c_str());
  std::printf("Orders/Open: 0x%x\n", static_cast<unsigned>(warden::allowed(app, "Orders/Open")));
  std::printf("Reports/Payroll: 0x%x\n",
              static_cast<unsigned>(warden::allowed(app, "Reports/Payroll", true)));
  warden::logout(app);
  return 0;
}
