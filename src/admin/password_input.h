// Reading a new password for warden-admin: never from the command line,
// where other users' process lists would show it. Apart from the commands
// because it is the one place that touches the terminal's echo.
#pragma once

#include <string>

namespace warden::admin {

// Reads a new password from standard input: from a terminal twice without
// echo (the prompts on standard error), the two compared as the verifier
// compares passwords; otherwise one line (its line end dropped). False,
// with `error` saying why, when the entries differ, nothing was read, or
// the password is blank.
bool read_new_password(std::string& password, std::string& error);

// Overwrites a password's bytes before it is freed.
void forget_password(std::string& password);

}  // namespace warden::admin
