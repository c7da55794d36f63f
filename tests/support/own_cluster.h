// A PostgreSQL cluster of one test's own (scripts/pg-cluster.sh in a
// temporary folder), for tests that stop and start the server: the cluster
// the other tests share must not go down under them.
#pragma once

#include <string>

namespace warden::test {

class OwnCluster {
 public:
  // Makes and starts the cluster; false (with why()) when it cannot be made.
  bool start();
  // Stops it, removing its folder.
  ~OwnCluster();

  // Stops the server (fast shutdown: its sessions end) / starts it again;
  // false when the script failed.
  bool down();
  bool up();

  // Whether server binaries are installed at all (pg-cluster.sh can run).
  static bool server_installed();
  // The libpq connection string of its "warden" database (the password in
  // the cluster's own password file, named by passfile=).
  std::string connection() const;
  const std::string& why() const { return why_; }

 private:
  bool script(const char* action);
  std::string dir_;
  std::string why_;
};

}  // namespace warden::test
