// A TCP proxy in a thread of the test process, between a local TCP port and
// the test's PostgreSQL server (its unix socket), that can be told to stall:
// stop forwarding and accepting while keeping every connection open, as a
// partition or a proxy that hangs does. Server runs only.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace warden::test {

class StallingProxy {
 public:
  // Listens on 127.0.0.1 (a free port) and forwards to the unix socket of
  // `conninfo`'s server (its host= folder and port=); false (with why())
  // when that cannot be done.
  bool start(const std::string& conninfo);
  // Stops forwarding, closing every connection.
  ~StallingProxy();

  // From now on nothing is read, forwarded or accepted; connections stay open.
  void stall() { stalled_ = true; }
  // Forwards again, what waited included.
  void resume() { stalled_ = false; }

  // Runs `call` while the proxy stalls, and resumes forwarding after it.
  // True when the call returned by itself; false when it still waited after
  // `watchdog` (forwarding is resumed then, so that it ends and the test
  // can report it).
  bool returns_while_stalled(const std::function<void()>& call,
                             std::chrono::seconds watchdog = std::chrono::seconds(60));

  // `conninfo` with host and port pointing at the proxy.
  std::string connection() const { return connection_; }
  const std::string& why() const { return why_; }

 private:
  void run();
  int listener_ = -1;
  std::string target_;  // the server's unix socket path
  std::string connection_;
  std::string why_;
  std::atomic<bool> stalled_{false};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

}  // namespace warden::test
