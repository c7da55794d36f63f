// Access values: reading them (creating an area's record from the initial
// access on first read), writing and copying them, the workgroup, and the
// access check WD_ALLOWED with area registration.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "common/library_lock.h"
#include "store/record_store.h"
#include "store/tables.h"

namespace warden {

// The access value of (application, operator, hash number); operator 0 is
// the session's operator, and (0, 0) answers the session's level without a
// read. A missing record is created: 0 for the workgroup (-10) (in the
// compatibility build the initial access, as for an area), otherwise
// the operator's initial access (3 meaning every right; missing means 0).
// A record that cannot be read or created grants nothing (0).
int32_t get_access(int32_t application, int32_t operator_number, int32_t hashnumber) REQUIRES(library_mutex);

// The level of the user of `record` in the application (his level record,
// made when missing). No Access for a record numbered 0: access reads take
// operator 0 for the session's user, whose level a stranger must not get.
int32_t level_of_user(int32_t application, const OperatorRecord& record) REQUIRES(library_mutex);

// The same, telling a failure from a refusal: 0 with the value in `value`,
// or the store's error (its state left set) with `value` 0. A record another
// station created meanwhile is read back. `now`, when known, is the access
// table's change stamp as the caller took it earlier in the same call with
// nothing written since, so the stamp is read once per call.
int32_t read_access(int32_t application, int32_t operator_number, int32_t hashnumber,
                    int32_t& value, const store::ChangeStamp& now = {});

// Sets one access value, creating its record when missing. A failed write,
// also one whose transaction could not start, writes nothing, shows
// "Unable to write modified access : " with the store's error and answers false.
bool put_access(int32_t application, int32_t operator_number, int32_t hashnumber, int32_t access)
    REQUIRES(library_mutex);

// The same writes as parts of a caller's transaction (a Batch it holds):
// no box, no transaction of their own; 0 or the store's error, after which
// the caller rolls its transaction back. write_access_value() sets one
// value as put_access() does; write_access_copies() copies as
// copy_access_records() does.
int32_t write_access_value(int32_t application, int32_t operator_number, int32_t hashnumber, int32_t access)
    REQUIRES(library_mutex);
int32_t write_access_copies(int32_t application, int32_t target, int32_t source) REQUIRES(library_mutex);

// The workgroup number of an operator, and setting it.
int32_t get_workgroup(int32_t application, int32_t operator_number) REQUIRES(library_mutex);
void put_workgroup(int32_t application, int32_t operator_number, int32_t workgroup) REQUIRES(library_mutex);

// WD_CURRENTWORKGROUP: the workgroup of the session's user; 0, and
// nothing written, for an application without a session or with nobody
// in it.
int32_t current_workgroup(int32_t application) REQUIRES(library_mutex);

// Why WD_COPYACCESS may not copy: an application or operator number the
// file cannot hold (outside 1 to 32767), which would otherwise be cut to
// another one's, or an application without a session (or with nobody in
// it). Empty when it may.
std::string copy_refusal(int32_t application, int32_t target, int32_t source) REQUIRES(library_mutex);

// Gives `target` every access record `source` has in the application that
// `target` does not have yet; existing records of `target` stay as they are.
// All or nothing: nothing is copied when its transaction cannot start, and
// a failure part way keeps none of the copies, shows the write failure and
// answers false.
bool copy_access_records(int32_t application, int32_t target, int32_t source) REQUIRES(library_mutex);

// What a lookup of an area that was not yet known met: the error of the
// keyed read (35 for a new area) and its text; and, when the area got no
// number, the warning that says why.
struct AreaMiss {
  int32_t code = 0;
  std::string text;
  std::string failure;
};

// The hash number of an area of `application`, registering it when new (in
// one transaction with the count, so stations agree). `miss` receives the
// failed read's error when the area was not found at first (0 otherwise).
// 0, with miss.failure set, when no number was stored for a new area: the
// read or the transaction failed (a lock held past the timeout, a damaged
// page), the add failed (a full disk), or no number is left; also for an
// area named like its application, whose key is the application's own.
int32_t find_or_register_area(int32_t application, std::string_view area, AreaMiss& miss)
    REQUIRES(library_mutex);

// The hash number of an area without registering it; 0 when it is unknown
// (with the store's error set) or names the application itself (error 0).
int32_t look_up_area(int32_t application, std::string_view area) REQUIRES(library_mutex);

// Forgets the remembered area numbers (tests; the state at load).
void forget_area_numbers() REQUIRES(library_mutex);

}  // namespace warden
