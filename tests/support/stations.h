// Several stations at once: real processes on one data file, each with its
// own connection opened after the fork, reporting what they saw.
#pragma once

#include <functional>
#include <map>
#include <set>
#include <string>

namespace warden::test {

// What a station does; it answers lines "name=value" about what it saw.
// It starts from the library's state at load (no connection crosses a fork).
using StationWork = std::function<std::string(int station)>;

// Runs `work` in `stations` processes at the same time and gathers, for each
// name, the set of values the stations reported. A station that fails to
// report fails the test. No connection may be open in the caller.
std::map<std::string, std::set<std::string>> run_stations(int stations, const StationWork& work);

}  // namespace warden::test
