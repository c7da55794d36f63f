// The stalling TCP proxy; see stalling_proxy.h.
#include "support/stalling_proxy.h"

#include <arpa/inet.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

namespace warden::test {
namespace {

// Writes all of `data`; false when the peer is gone.
bool write_all(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return; otherwise SIGPIPE could
    // end the whole test process.
    const ssize_t n = ::send(fd, data, static_cast<size_t>(size), MSG_NOSIGNAL);
    if (n <= 0) return false;
    // send() may take only part: if 4096 of 10000 bytes go out, the loop goes on with the
    // remaining 5904.
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

bool StallingProxy::start(const std::string& conninfo) {
  char* error = nullptr;
  PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
  if (!options) {
    why_ = error ? error : "the connection string cannot be read";
    PQfreemem(error);
    return false;
  }
  std::string host, port = "5432", rest;
  for (PQconninfoOption* o = options; o->keyword; ++o) {
    // The parser lists every option libpq knows; those absent from the string have a null value.
    if (!o->val) continue;
    const std::string key = o->keyword;
    if (key == "host") {
      host = o->val;
    } else if (key == "port") {
      // Host and port are kept out of `rest` because the proxy's own are added below, and hostaddr
      // is dropped since libpq would connect there instead. For example, "host=/tmp port=5433
      // dbname=x" gives the target /tmp/.s.PGSQL.5433 and the rest "dbname='x' ".
      port = o->val;
    } else if (key != "hostaddr") {
      rest += key + "='" + o->val + "' ";
    }
  }
  PQconninfoFree(options);
  if (host.empty() || host[0] != '/') {
    why_ = "the test server is not reached through a unix socket folder: " + conninfo;
    return false;
  }
  target_ = host + "/.s.PGSQL." + port;

  listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  // The port is still 0 at bind(), which lets the system choose a free one; getsockname() then
  // reads back the number that connection_ needs.
  if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    why_ = std::string("cannot listen on 127.0.0.1: ") + std::strerror(errno);
    return false;
  }
  connection_ = rest + "host=127.0.0.1 port=" + std::to_string(ntohs(address.sin_port));
  thread_ = std::thread([this] { run(); });
  return true;
}

StallingProxy::~StallingProxy() {
  stopping_ = true;
  // The thread polls the listener, so it must have ended before the descriptor is closed. It is
  // not joinable if start() failed or was not called.
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) ::close(listener_);
}

bool StallingProxy::returns_while_stalled(const std::function<void()>& call, std::chrono::seconds watchdog) {
  std::mutex mutex;
  std::condition_variable returned;
  bool done = false, fired = false;
  stall();
  std::thread dog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    // The predicate covers a call that returns before this thread starts waiting: `done` is
    // already true, so no notification is missed.
    if (!returned.wait_for(lock, watchdog, [&] { return done; })) {
      fired = true;
      resume();
    }
  });
  call();
  {
    std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  returned.notify_one();
  // After the join `fired` can be read without the lock.
  dog.join();
  resume();
  return !fired;
}

void StallingProxy::run() {
  struct Pair {
    int client, server;
  };
  std::vector<Pair> pairs;
  char buffer[65536];
  while (!stopping_) {
    // The sleep keeps a stalled loop from spinning while it still looks at stopping_ about every
    // 20 ms.
    if (stalled_) {
      ::usleep(20000);
      continue;
    }
    // Rebuilt each round: the listener is at index 0 and pair i at 1 + 2i (client) and 2 + 2i
    // (server), the layout the lookup below relies on.
    std::vector<pollfd> fds{{listener_, POLLIN, 0}};
    for (const Pair& p : pairs) {
      fds.push_back({p.client, POLLIN, 0});
      fds.push_back({p.server, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
    if (stalled_) continue;  // told to stall while waiting: forward nothing
    std::vector<Pair> kept;
    for (size_t i = 0; i < pairs.size(); ++i) {
      bool open = true;
      for (int side = 0; side < 2 && open; ++side) {
        const pollfd& f = fds[1 + 2 * i + side];
        if (!(f.revents & (POLLIN | POLLHUP | POLLERR))) continue;
        const ssize_t n = ::recv(f.fd, buffer, sizeof buffer, 0);
        const int other = side == 0 ? pairs[i].server : pairs[i].client;
        // End of stream or an error on either side ends the pair, and both descriptors are closed
        // together.
        open = n > 0 && write_all(other, buffer, n);
      }
      if (open) {
        kept.push_back(pairs[i]);
      } else {
        ::close(pairs[i].client);
        ::close(pairs[i].server);
      }
    }
    pairs = std::move(kept);
    // New connections join `pairs` only after the loop above, since `fds` has no entries for them
    // until the next round.
    if (fds[0].revents & POLLIN) {
      const int client = ::accept(listener_, nullptr, nullptr);
      if (client < 0) continue;
      const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un to{};
      to.sun_family = AF_UNIX;
      std::strncpy(to.sun_path, target_.c_str(), sizeof to.sun_path - 1);
      if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
        ::close(client);
        if (server >= 0) ::close(server);
        continue;
      }
      pairs.push_back({client, server});
    }
  }
  for (const Pair& p : pairs) {
    ::close(p.client);
    ::close(p.server);
  }
}

}  // namespace warden::test
