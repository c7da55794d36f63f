/* A C99 host of the shared library: only warden.h, only exported symbols.
 * Run as: c_host EXPECTED_VERSION */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "warden/warden.h"

/* Calls the library from plain C with no session open, compares the answers with fixed
   expectations and turns the failure count into the exit status. */
static int failures = 0;

static void check(int ok, const char *what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

int main(int argc, char **argv) {
  char out[300];
  char again[300];
  int32_t n;
  check(argc == 2, "usage: c_host EXPECTED_VERSION");
  if (argc != 2) return 2;
  check(WD_WARDENVERSION() == atoi(argv[1]), "version of this build");
  check(WD_LOGOUT(5) == 1, "logout without a session answers 1");
  check(WD_CURRENTLEVEL(5) == 0, "level without a session is 0");
  check(WD_CURRENTLOGIN(5, out, sizeof out) == 0 && out[0] == '\0', "login without a session is empty");
  check(WD_CURRENTNAME(5, out, sizeof out) == 0 && out[0] == '\0', "name without a session is empty");
  n = WD_CRYPT("secret", -1, out, sizeof out);
  check(n == 256, "crypt answers 256 bytes");
  check(memcmp(out, "secret", 6) != 0, "crypt changes the text");
  check(WD_CRYPT(out, n, again, sizeof again) == 256, "crypt of crypt");
  /* Eight bytes compared: the six letters and the first two blanks of the padding. */
  check(memcmp(again, "secret  ", 8) == 0, "crypt is its own inverse");
  /* Size 4 holds three characters and the terminator, yet the answer is still the full 256. */
  check(WD_CRYPT("secret", -1, out, 4) == 256 && strlen(out) == 3, "short buffer cut like snprintf");
  /* The 10 counts the checks after the argument check, which must have passed to get here; adjust
     it when adding or removing one. */
  printf("%d passed, %d failed\n", 10 - failures, failures);
  return failures ? 1 : 0;
}
