/* A small C host of Warden: logs in to ORDERS, asks for the rights of two
 * program areas and logs out. Run it in a folder whose Warden.Ini names a
 * data folder that WdInit has prepared. On a new file nobody has access yet,
 * so with WD_LOGIN_RUN_WITHOUT_USERS the login answers 3 and the host runs
 * with every right; without a display the login window cannot be shown and
 * the login answers 0. */
#include <stdio.h>

#include <warden/warden.h>

int main(void) {
  char name[128];
  int32_t app = WD_LOGINOPT("ORDERS", -1, WD_LOGIN_RUN_WITHOUT_USERS);
  if (app == 0) {
    fprintf(stderr, "not logged in\n");
    return 1;
  }
  if (app == 3) app = WD_APPLICATIONNUMBER("ORDERS", -1); /* nobody has access yet */
  WD_CURRENTNAME(app, name, sizeof name);
  printf("Warden %d, application %d, user \"%s\"\n", WD_WARDENVERSION(), app, name);
  printf("Orders/Open: 0x%x\n", (unsigned)WD_ALLOWED(app, "Orders/Open", -1, 0));
  printf("Reports/Payroll: 0x%x\n", (unsigned)WD_ALLOWED(app, "Reports/Payroll", -1, 1));
  WD_LOGOUT(app);
  return 0;
}
