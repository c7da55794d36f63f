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
 *  - calls may come from any thread; they are served one at a time.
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

/* Ends the application's login session: 0 when one was removed, 1 when the
 * application had none. Nothing else changes. */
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

/* The text scrambled with the installation's export key: always 256 bytes.
 * Scrambling the result again gives the text back, blank padded, unless the
 * scrambled form ends in a group of four blanks. */
WD_API int32_t WD_CRYPT(const char *text, int32_t length, char *out, int32_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* WARDEN_WARDEN_H */
