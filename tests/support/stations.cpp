// Running several stations at once; see stations.h.
#include "support/stations.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <vector>

#include "support/fixture.h"

namespace warden::test {

// Forks one process per station, each with a pipe back to the caller, and merges the "name=value"
// lines they write into one set per name. The caller reads all pipes to their end before it waits
// for any process, because a station with more output than a pipe holds blocks until someone
// reads.
std::map<std::string, std::set<std::string>> run_stations(int stations, const StationWork& work) {
  std::vector<int> readers;
  std::vector<pid_t> children;
  for (int s = 0; s < stations; ++s) {
    int ends[2];
    if (pipe(ends) != 0) {
      ADD_FAILURE() << "no pipe for station " << s;
      break;
    }
    const pid_t pid = fork();
    if (pid == 0) {
      close(ends[0]);
      reset_library_state();
      const std::string out = work(s);
      const ssize_t written = write(ends[1], out.data(), out.size());
      // _exit skips the exit handlers and buffered output inherited from the test process.
      _exit(written == static_cast<ssize_t>(out.size()) ? 0 : 1);
    }
    // Without this the read loop would never see end of file.
    close(ends[1]);
    if (pid < 0) {
      close(ends[0]);
      ADD_FAILURE() << "no process for station " << s;
      break;
    }
    readers.push_back(ends[0]);
    children.push_back(pid);
  }
  std::map<std::string, std::set<std::string>> seen;
  for (int reader : readers) {
    std::string all;
    char buffer[512];
    for (ssize_t n; (n = read(reader, buffer, sizeof buffer)) > 0;) all.append(buffer, n);
    close(reader);
    std::istringstream lines(all);
    for (std::string line; std::getline(lines, line);) {
      // Splits at the first '=', so "a=b=c" gives a the value "b=c".
      const size_t equals = line.find('=');
      seen[line.substr(0, equals)].insert(equals == std::string::npos ? "" : line.substr(equals + 1));
    }
  }
  for (pid_t pid : children) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "a station failed";
  }
  return seen;
}

}  // namespace warden::test
