// A unix socket where a PostgreSQL server would listen, that counts the
// connections made to it and closes each at once: for seeing whether the
// store tried to reach a server at all, without one.
#pragma once

#include <atomic>
#include <string>
#include <thread>

namespace warden::test {

class CountingListener {
 public:
  // Listens on `folder`/.s.PGSQL.`port`, the socket libpq tries for
  // "host=`folder` port=`port`".
  explicit CountingListener(const std::string& folder, int port = 5432);
  // Stops listening and removes the socket.
  ~CountingListener();
  CountingListener(const CountingListener&) = delete;
  CountingListener& operator=(const CountingListener&) = delete;

  // Whether it listens (false with why() when the socket could not be made).
  bool listening() const { return fd_ >= 0; }
  const std::string& why() const { return why_; }
  // The connections accepted so far (libpq's attempt has ended, refused,
  // once the call that made it returned).
  int connections() const { return accepted_; }
  // The libpq connection string that reaches it.
  std::string connection() const;

 private:
  void accept_waiting();
  std::string folder_, path_, why_;
  int port_;
  int fd_ = -1;
  int stop_[2] = {-1, -1};
  std::atomic<int> accepted_{0};
  std::thread thread_;
};

}  // namespace warden::test
