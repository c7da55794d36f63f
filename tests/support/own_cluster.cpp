// A cluster of one test's own; see own_cluster.h.
#include "support/own_cluster.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace warden::test {

// Drives a shell script that makes, stops, restarts and removes a PostgreSQL cluster in a
// temporary folder. start() has to come first, since the other actions and the connection string
// are built from the folder it makes. A failed action leaves its reason for why().
bool OwnCluster::server_installed() {
  std::error_code none;
  for (const auto& version : std::filesystem::directory_iterator("/usr/lib/postgresql", none))
    if (::access((version.path() / "bin/initdb").c_str(), X_OK) == 0) return true;
  return false;
}

bool OwnCluster::script(const char* action) {
  // Beside the folder, not in it, so it outlives remove_all; each action overwrites it.
  const std::string log = dir_ + ".log";
  const std::string command = std::string("'") + WARDEN_SOURCE_DIR + "/scripts/pg-cluster.sh' " + action + " '" +
                              dir_ + "' >'" + log + "' 2>&1";
  // This is a wait status, not an exit code: a script that exits with 1 is reported as 256.
  const int status = std::system(command.c_str());
  if (status == 0) return true;
  why_ = std::string("pg-cluster.sh ") + action + " failed (" + std::to_string(status) + "), see " + log;
  return false;
}

bool OwnCluster::start() {
  // Straight under the temporary folder: the server's user (not us when
  // we are root) must reach it.
  std::string pattern = (std::filesystem::temp_directory_path() / "warden-pgown-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) {
    why_ = "cannot make a folder for the cluster";
    return false;
  }
  // Set only once the folder exists, so after a failed mkdtemp the destructor has nothing to stop
  // or remove.
  dir_ = pattern;
  return script("start");
}

OwnCluster::~OwnCluster() {
  if (dir_.empty()) return;
  if (script("stop")) std::filesystem::remove(dir_ + ".log");
  std::error_code ignored;
  std::filesystem::remove_all(dir_, ignored);
}

bool OwnCluster::down() { return script("down"); }
bool OwnCluster::up() { return script("up"); }

std::string OwnCluster::connection() const {
  return "host=" + dir_ + "/socket dbname=warden user=warden passfile=" + dir_ + "/pgpass";
}

}  // namespace warden::test
