/* Warden: user security for desktop business applications.
 *
 * The C interface of libwarden16.so (and of its compatibility build,
 * libwarden10.so). A host application logs its user in, receives an
 * application number and passes it to every later call.
 *
 * Conventions:
 *  - integers are int32_t;
 *  - a text argument is a pair (const char *text, int32_t length); a
 *    negative length means the text is NUL-terminated;
 *  - a text result is written to (char *out, int32_t capacity) the way
 *    snprintf does (at most capacity-1 bytes and a NUL); the function returns
 *    the full length of the result, so a caller can size its buffer. The
 *    bytes are exactly the system's result, blank padding included.
 *
 * Window functions are WD_LOGINOPT and WD_LOGIN (when they have to ask),
 * WD_CHANGELOGIN, WD_CHANGEPASSWORD, WD_LOCKSCREEN, WD_OPERATORBROWSE,
 * WD_SETACCESS and WD_SETDEFAULTFONT with `given` 0; every other function
 * shows no window.
 *
 * Threads: functions that show no window may be called from any thread and
 * never create a QApplication; window functions show their windows only on
 * the thread that runs the host's QApplication (in a host without one, on
 * the process's main thread, where the library makes one), and called from
 * any other thread they are refused as below. Calls are served one at a time;
 * while a window waits for the person, calls from other threads are served.
 *
 * Without a display (none set, one that cannot be reached, or a host that
 * runs a QCoreApplication) and on another thread, a window function writes
 * a line starting "Warden: " to standard error and answers as a cancelled
 * window does: WD_LOGINOPT and WD_LOGIN answer 0 (or 3, which needs no
 * window), the others return having changed nothing. A message box that a
 * function would show there is written to standard error instead.
 *
 * Re-entry: while a library window is open, the host's own event handlers
 * (and other threads) may call every function that shows no window; it
 * leaves the open window's records and positions as they were. Window
 * functions and WD_LOGOUT called then are refused, with a line on standard
 * error: window functions answer as cancelled, WD_LOGOUT answers -1.
 *
 * No C++ exception leaves a function: a failure is written to standard
 * error and the call answers as a cancelled one (0, or an empty text).
 */
#ifndef WARDEN_WARDEN_H
#define WARDEN_WARDEN_H

#include <stdint.h>

#if defined(WARDEN_BUILDING_LIBRARY)
#define WD_API __attribute__((visibility("default")))
#else
#define WD_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* 16 for the main build, 1 for the compatibility build. */
WD_API int32_t WD_WARDENVERSION(void);

/* Options of WD_LOGINOPT, combined with |; other bits change nothing. */
#define WD_LOGIN_RUN_WITHOUT_USERS 1     /* nobody has access yet: answer 3, no window (4 does the same) */
#define WD_LOGIN_IGNORE_PASSWORD_CASE 32 /* passwords compared without regard to letter case */
#define WD_LOGIN_THREE_ATTEMPTS 64       /* the window closes after the third failed attempt */

/* Logs a user in to the application `name` (compared upper-cased), showing
 * the "User Login" window. Options: 1 or 4 run without users, 32 compares
 * passwords without regard to case, 64 allows three attempts. Returns the
 * application number (1 or more) when a user logged in; 0 when the login was
 * cancelled or failed or the user has No Access; 3 when nobody has access yet
 * and option 1 or 4 is set (the application then runs with every right).
 * A missing security file shows a message and ends the process. */
WD_API int32_t WD_LOGINOPT(const char *name, int32_t length, int32_t options);

/* WD_LOGINOPT for the application named "0" with options 0; the text is
 * not used. */
WD_API int32_t WD_LOGIN(const char *text, int32_t length);

/* The application number under which `name` (compared upper-cased) was
 * registered by a login in this process; 0 when no login registered it. A
 * host whose login answered 3 (no users yet) finds its number here. */
WD_API int32_t WD_APPLICATIONNUMBER(const char *name, int32_t length);

/* Ends the application's login session: 0 when one was removed, 1 when the
 * application had none, -1 when refused because a library window is open
 * (the session stays). Nothing else changes. */
WD_API int32_t WD_LOGOUT(int32_t application);

/* The session user's level in the application: 3 Supervisor, 2 Operator,
 * 1 Inquirer, 0 No Access (also for an application without a session). */
WD_API int32_t WD_CURRENTLEVEL(int32_t application);

/* The session user's login code, blank padded to 256 characters; empty when
 * the application has no session or its user is not found. */
WD_API int32_t WD_CURRENTLOGIN(int32_t application, char *out, int32_t capacity);

/* The session user's first name, one blank and surname (the surname keeps
 * its blank padding); empty when there is no session or no such user. */
WD_API int32_t WD_CURRENTNAME(int32_t application, char *out, int32_t capacity);

/* The rights of the session user in the program area `area` of the
 * application: bit k is right k+1, bit 0 the right to use the area;
 * 2147483647 means every right (always so for a Supervisor). Options value 1
 * marks an area reserved for Supervisors. A new area is registered on its
 * first check. With auditing on, refusals and uses are logged. */
WD_API int32_t WD_ALLOWED(int32_t application, const char *area, int32_t length, int32_t options);

/* Codes of WD_SECURITY that switch the audit trail; each on is followed by
 * one off. */
#define WD_AUDIT_CHECKS_ON 3  /* log refusals and changes of rights */
#define WD_AUDIT_CHECKS_OFF 4
#define WD_AUDIT_USE_ON 7     /* log uses of areas and windows */
#define WD_AUDIT_USE_OFF 8

/* Audit switches: 3/4 turn logging of refusals and rights changes on/off,
 * 7/8 logging of uses on/off (each on must be followed by one off); 1, 2, 5
 * and 6 are accepted and change nothing that is read; others do nothing.
 * The application is not used. */
WD_API void WD_SECURITY(int32_t application, int32_t code);

/* The workgroup number of the session user (0, and recorded as 0, when he
 * has none). */
WD_API int32_t WD_CURRENTWORKGROUP(int32_t application);

/* Gives operator `target` every access record that `source` has in the
 * application and `target` lacks; what `target` has already stays. */
WD_API void WD_COPYACCESS(int32_t application, int32_t target, int32_t source);

/* Lets another user take over the application: shows the "Change User
 * Login" window until it is closed. The login code and password of a user
 * whose level is above No Access (passwords compared without regard to case
 * when the application logged in with option 32) make him the session's
 * user, with his level; otherwise the session stays as it was. An
 * application without a session gets none: nobody can switch there. */
WD_API void WD_CHANGELOGIN(int32_t application);

/* Lets the session's user replace his own password: shows the "Change User
 * Password" window until it is closed. The old password must match exactly
 * (letter case always counts); the new one, typed twice alike and not
 * blank, is stored when OK is pressed. A failed write is shown and the
 * window stays open. */
WD_API void WD_CHANGEPASSWORD(int32_t application);

/* Covers the screen and shows the "User Screen Lock" window until the
 * session's user types his password (without regard to case with login
 * option 32), or the session or program ends. Esc and closing the window
 * are refused; without a logged-in user no password lifts the lock. Nothing
 * is written. */
WD_API void WD_LOCKSCREEN(int32_t application);

/* Lets the application's Supervisor maintain its users: shows the "Browse
 * Users" window, every operator with his level and work group in the
 * application, from which users are added, changed and deleted through the
 * "Update Users" form, until it is closed. Anyone whose level in the
 * application is not Supervisor gets the message "Your access to this part
 * of the program has been restricted" instead, and an audit entry when
 * refusals are audited. Listing a user creates his missing level and work
 * group records in the application. An application keeps a Supervisor as
 * long as it has users of level Operator or Inquirer. A new user's first
 * password is his login code. */
WD_API void WD_OPERATORBROWSE(int32_t application);

/* Lets the application's Supervisor switch up to eight rights of the program
 * area `area` (compared upper-cased; registered silently when new) user by
 * user: shows the "Set User Access" window, listing every user whose level
 * in the application is Operator with a "Yes"/"No" column per right, until
 * Ok is pressed or it is closed. `titles` names the columns, joined by "|"
 * (each cut to 6 characters, at most 8; an empty text is one untitled
 * column); column k switches bit k-1 of the value WD_ALLOWED answers for the
 * area. A double click on a cell, or the space bar or Ctrl+F8 after a click
 * in its column, flips that right and writes it at once, with an audit entry
 * when refusals and changes of rights are audited; the other bits of the
 * stored value stay. Listing a user creates his missing level and area
 * records. Anyone whose level in the application is not Supervisor gets no
 * window and nothing is written. */
WD_API void WD_SETACCESS(int32_t application, const char *area, int32_t area_length,
                         const char *titles, int32_t titles_length);

/* Sets the font of the library's windows. `given` names the arguments that
 * count: 1 typeface (cut to 20 characters), 2 size in points, 4 colour
 * (0xBBGGRR), 8 style (weight 400/700 plus 0x1000 italic, 0x2000 underline,
 * 0x4000 strikeout); the others keep their value. `given` 0 lets the user
 * choose in a font dialog. */
WD_API void WD_SETDEFAULTFONT(const char *typeface, int32_t length, int32_t size, int32_t colour,
                              int32_t style, int32_t given);

/* The text scrambled with the installation's export key: always 256 bytes.
 * Scrambling the result again gives the text back, blank padded, unless the
 * scrambled form ends in a group of four blanks. */
WD_API int32_t WD_CRYPT(const char *text, int32_t length, char *out, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* WARDEN_WARDEN_H */
