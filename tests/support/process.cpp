// Running programs for tests; see process.h.
#include "support/process.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "support/fixture.h"

namespace warden::test {

// Runs a program in a child process whose standard streams are files in a temporary folder, then
// returns their content and how the child ended. This short form passes no arguments and no input
// to the long one. With files instead of pipes the parent can simply wait first and read
// afterwards, as the child cannot block on a full pipe.
ProcessResult run_program(const std::string& program, const std::string& folder,
                          const std::map<std::string, std::string>& env) {
  return run_program(program, {}, folder, std::nullopt, env);
}

ProcessResult run_program(const std::string& program, const std::vector<std::string>& args,
                          const std::string& folder, const std::optional<std::string>& input,
                          const std::map<std::string, std::string>& env) {
  TempFolder capture;
  const std::string out_path = capture.path() + "/out", err_path = capture.path() + "/err";
  const std::string in_path = input ? capture.path() + "/in" : "/dev/null";
  if (input) write_file(in_path, *input);
  // Built before the fork. The pointers refer to the caller's strings, and the list must end with
  // a null for execv.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    int none = open(in_path.c_str(), O_RDONLY);
    // The files are opened before the change of folder, but a relative `program` is looked up from
    // `folder`. Status 127 also stands for a failed execv.
    if (out < 0 || err < 0 || none < 0 || chdir(folder.c_str()) != 0) _exit(127);
    dup2(none, 0);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    unsetenv("QT_QPA_PLATFORM");
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  ProcessResult result;
  int status = 0;
  // If fork or waitpid fails, the result keeps status -1 and signal 0.
  if (pid > 0 && waitpid(pid, &status, 0) == pid) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) result.signal = WTERMSIG(status);
  }
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

}  // namespace warden::test
