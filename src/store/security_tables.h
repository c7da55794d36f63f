// The four security tables of this load: their full names, one handle and
// one usage count per table, and opening through the counts.
//
// One instance per library load (and per WdInit run). A procedure that needs
// a table takes a use of it (opening it when nobody holds one) and gives the
// use back when done; the Names and Access tables are never given back after
// a login, so they stay open for the life of the load.
//
// No record passes through here: every procedure reads into and writes from
// records of its own. Of the handles, only the Operators one keeps a position
// across a wait for the person (a list's page, the form's current record);
// the calls that show no window, which alone may run while a window waits,
// read the Operators table through operators_for_sessions() instead. On the
// Access, Names and Log tables every procedure positions its handle afresh
// and is done with it before anything waits, so a call made meanwhile moves
// nothing another one relies on.
//
// All of this is guarded by the library lock (common/library_lock.h).
#pragma once

#include <cstdint>
#include <string>

#include "common/library_lock.h"
#include "store/record_store.h"
#include "store/tables.h"

namespace warden {

// One security table; the four below live under the library lock.
struct SecurityTable {
  const store::TableDef* def;
  std::string full_name;  // "<folder>/Ward\!ope"; set by set_file_names
  store::Table* handle = nullptr;
  int32_t usage = 0;      // raised even when the open failed
};

extern SecurityTable operators_table GUARDED_BY(library_mutex);
extern SecurityTable access_table GUARDED_BY(library_mutex);
extern SecurityTable names_table GUARDED_BY(library_mutex);
extern SecurityTable log_table GUARDED_BY(library_mutex);

// The data folder text, "<folder>/Ward\!", once built.
extern std::string data_folder_text GUARDED_BY(library_mutex);

// The data file those names lie in, "<folder>/Ward.db", for messages that
// name it to an administrator; empty before the names are built. With the
// server driver, the schema and server instead (see data_server_text).
std::string data_file_path() REQUIRES(library_mutex);

// "schema ward on the server \"<connection>\"": where the tables are kept
// on the server `connection` (Warden.Ini's when it chooses the server
// driver); the schema comes from the names built by set_file_names().
std::string data_server_text(const std::string& connection) REQUIRES(library_mutex);

// The record store's settings from Warden.Ini: journal, driver, connection.
store::Options store_options() REQUIRES(library_mutex);
extern bool file_names_built GUARDED_BY(library_mutex);

// Builds the data folder and the four table names the first time it is
// called in this load; later calls return at once. Never fails: a missing
// INI file or key falls through to the next place.
void set_file_names() REQUIRES(library_mutex);

// The folder search alone: the data folder path as found (not yet clipped).
std::string find_data_folder() REQUIRES(library_mutex);

// Makes the folder search answer `folder` (a command's --folder) instead of
// reading Warden.Ini; the names are built anew at the next set_file_names().
// An empty folder goes back to the search.
void use_data_folder(std::string folder) REQUIRES(library_mutex);

// Takes a use of a table that is created when missing: opens it when it is
// not open (count 0, or an earlier open failed), creating it empty on error
// 2 and opening it again. Returns the last open's error code (0 when
// already open); the count is raised anyway.
int32_t open_or_create(SecurityTable& table);

// Takes a use of a table without creating it: opens it when it is not open
// (count 0, or an earlier open failed). Returns the open's error code (0
// when already open); the count is raised anyway.
int32_t take_use(SecurityTable& table);

// Gives a use back; closes the table when the count reaches 0.
void release(SecurityTable& table);

// The Operators table on a handle of its own, for the checks of a running
// session between windows, so each costs no open (on a server an open is
// several round trips). Opened at the first call once the names are built
// (nullptr until then, or while it cannot be opened), closed only by
// reset_security_tables(); not counted in the table's uses, and its reads
// move no position a window keeps.
store::Table* operators_for_sessions() REQUIRES(library_mutex);

// Back to the state at load: every table closed, counts 0, names not
// built. For tests and for WdInit's end.
void reset_security_tables() REQUIRES(library_mutex);

}  // namespace warden
