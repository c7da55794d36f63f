// Real I/O faults for the SQLite driver: a VFS that forwards every call to
// SQLite's default one and, once armed, makes the Nth write, sync or
// write-lock of a data file fail with a chosen code (SQLITE_FULL,
// SQLITE_IOERR_WRITE, SQLITE_IOERR_FSYNC, SQLITE_BUSY ...) or ends the
// process with SIGKILL there, as a full disk, a failing disk or a power
// cut would. SQLite then meets the fault where it really happens (inside a
// statement, at the commit, while rolling back), not as a trigger's error.
//
// install() makes it the process's default VFS, so the library's own
// connections go through it without knowing; disarmed it only forwards.
#pragma once

#include <string>

namespace warden::test::faulty_vfs {

// What is counted. Only the files of a database are counted (the main file,
// its rollback journal and its WAL), not temporary files.
enum class Operation {
  Write,  // xWrite
  Sync,   // xSync
  Lock,   // taking the write lock: a RESERVED or stronger file lock, or the WAL's write lock
};

enum class Outcome {
  Fail,  // the call returns `code` and does nothing
  Kill,  // the process ends with SIGKILL before the call does anything
};

struct Plan {
  Operation operation = Operation::Write;
  int nth = 1;             // the first faulty call, counted from 1 since arm()
  int code = 0;            // an SQLite result code, for Fail (SQLITE_FULL when 0)
  bool every_after = false;  // Fail: every later call of the operation fails too
  Outcome outcome = Outcome::Fail;
};

// Registers the shim as the default VFS of the process (once; later calls
// do nothing). Connections opened before keep the VFS they have, so call it
// before the first connection of the test.
void install();

// Starts counting from 0 under `plan`; replaces any earlier plan.
void arm(const Plan& plan);
// Stops every fault; the counts stay readable.
void disarm();

// Calls of the armed operation since arm(), faulty ones included.
int calls();
// How many of them failed (0 when the plan's call was never reached).
int faults();

// "write", "sync" or "lock", for test traces.
std::string name(Operation operation);

}  // namespace warden::test::faulty_vfs
