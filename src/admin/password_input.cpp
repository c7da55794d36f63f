// Reading a new password; see password_input.h.
#include "admin/password_input.h"

#include <sodium.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

#include "store/passwords.h"

namespace warden::admin {
namespace {

// One line of standard input without its line end; false at end of input
// with nothing read.
bool read_line(std::string& line) {
  line.clear();
  bool any = false;
  for (int c; (c = std::fgetc(stdin)) != EOF;) {
    any = true;
    if (c == '\n') break;
    line.push_back(static_cast<char>(c));
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return any;
}

// The terminal's echo is off only while a line is typed; restored even when
// reading fails.
bool read_hidden(const char* prompt, std::string& line) {
  termios before{};
  const bool terminal = tcgetattr(STDIN_FILENO, &before) == 0;
  if (terminal) {
    termios quiet = before;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    quiet.c_lflag |= ECHONL;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  // Asked only once nothing typed can be echoed.
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  const bool read = read_line(line);
  if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &before);
  return read;
}

}  // namespace

void forget_password(std::string& password) {
  if (!password.empty()) sodium_memzero(password.data(), password.size());
  password.clear();
}

bool read_new_password(std::string& password, std::string& error) {
  password.clear();
  if (isatty(STDIN_FILENO)) {
    std::string again;
    if (!read_hidden("New password: ", password) || !read_hidden("New password again: ", again)) {
      forget_password(again);
      forget_password(password);
      error = "no password was typed";
      return false;
    }
    const bool same = same_password(password, again);
    forget_password(again);
    if (!same) {
      forget_password(password);
      error = "the two passwords differ";
      return false;
    }
  } else if (!read_line(password)) {
    error = "no password on standard input";
    return false;
  }
  if (blank_password(password)) {
    forget_password(password);
    error = "a password cannot be blank";
    return false;
  }
  return true;
}

}  // namespace warden::admin
