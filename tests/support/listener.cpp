// The counting listener; see listener.h.
#include "support/listener.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace warden::test {

CountingListener::CountingListener(const std::string& folder, int port)
    : folder_(folder), path_(folder + "/.s.PGSQL." + std::to_string(port)), port_(port) {
  sockaddr_un address{};
  if (path_.size() >= sizeof address.sun_path) {
    why_ = "the socket's path is too long: " + path_;
    return;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
  fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd_, 16) != 0 || ::pipe2(stop_, O_CLOEXEC) != 0) {
    why_ = std::string("cannot listen on ") + path_ + ": " + std::strerror(errno);
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return;
  }
  thread_ = std::thread([this] {
    for (;;) {
      pollfd ready[2] = {{fd_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
      if (::poll(ready, 2, -1) < 0 && errno != EINTR) return;
      if (ready[1].revents) return;
      if (ready[0].revents) accept_waiting();
    }
  });
}

CountingListener::~CountingListener() {
  if (fd_ < 0) return;
  const char stop = 1;
  if (::write(stop_[1], &stop, 1) != 1) std::abort();
  thread_.join();
  ::close(fd_);
  ::close(stop_[0]);
  ::close(stop_[1]);
  ::unlink(path_.c_str());
}

// Each connection is closed at once: libpq then fails with "server closed
// the connection unexpectedly" instead of waiting for an answer. Counted
// before the close, so the call that made it cannot return first.
void CountingListener::accept_waiting() {
  for (int client; (client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
    ++accepted_;
    ::close(client);
  }
}

std::string CountingListener::connection() const {
  return "host=" + folder_ + " port=" + std::to_string(port_) + " dbname=warden user=warden connect_timeout=10";
}

}  // namespace warden::test
