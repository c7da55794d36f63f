// warden-admin: the administrator's command for a data folder, with no
// display. It goes through the same store, verifier and rule code as the
// library's windows; this header is what its program entry and nothing
// else needs.
#pragma once

#include <string>
#include <vector>

namespace warden::admin {

// Exit statuses.
inline constexpr int kSuccess = 0;
inline constexpr int kFailure = 1;
inline constexpr int kUsage = 2;

// Runs one command line (the arguments after the program name): data on
// standard output, errors on standard error, each as "warden-admin: ..."
// line. Needs a toolkit backend installed (the library's boxes go through
// it). Returns the exit status.
int run(const std::vector<std::string>& args);

}  // namespace warden::admin
