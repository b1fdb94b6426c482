// SPDX-License-Identifier: Apache-2.0
/*
 * pwd_policy_blocklist: is a password on a list of passwords known to
 * attackers? A list of any size, looked up in a file mapped read-only.
 *
 * Conventions that hold for every function below:
 *
 * The list file
 *   A fixed 32-byte header (magic, format version, key kind, entry count,
 *   header checksum) and then the sorted, unique keys: the first 64 bits of
 *   the SHA-1 of each password's bytes, big-endian, so that one file serves
 *   every architecture. README.md describes the layout; `pwd-policy blocklist
 *   build` makes a file from a word list or from SHA1HEX:COUNT lines.
 *
 * Results
 *   Nothing aborts, exits or throws. pwd_blocklist_open gives 0 or an errno
 *   value; pwd_blocklist_contains gives 1 (listed), 0 (not listed) or -1 (bad
 *   arguments). No function logs.
 *
 * Memory and threads
 *   pwd_blocklist_open takes one small allocation and the mapping, both
 *   released by pwd_blocklist_close. A lookup allocates nothing and takes no
 *   lock: any number of threads may look up in one list at once. The list
 *   must not be closed while a lookup on it runs. The library keeps no
 *   process-wide state.
 *
 * Passwords
 *   A password is len bytes; it need not be NUL-terminated. Every copy the
 *   library makes of it (the lower-cased form, the digest's message block)
 *   is wiped before the lookup returns.
 */
#ifndef PWD_POLICY_BLOCKLIST_H
#define PWD_POLICY_BLOCKLIST_H

#include <stddef.h>

#if defined(__GNUC__)
#define PWD_BLOCKLIST_API __attribute__((visibility("default")))
#else
#define PWD_BLOCKLIST_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open list: the mapped file and its entry count. */
typedef struct pwd_blocklist pwd_blocklist;

/*
 * pwd_blocklist_open maps the list file at path read-only and stores the
 * open list in *out. The header (magic, version, key kind, checksum) is
 * checked and the file size must match the entry count; the order of the
 * keys is not checked here (`pwd-policy blocklist verify` does).
 * Results: 0 done; EINVAL for a file that is not a list or is damaged
 * (truncated, bad magic or checksum, a count that does not match the size,
 * an unknown version or key kind), for anything but a regular file (a fifo,
 * a device, a socket: the file is opened non-blocking, so a fifo without a
 * writer is refused at once, never waited on) and for a null path or out;
 * EISDIR for a directory; otherwise the errno of the failing call (ENOENT,
 * EACCES, ENOMEM, ...). On failure *out is set to NULL when out is not null.
 */
PWD_BLOCKLIST_API int pwd_blocklist_open(const char *path, pwd_blocklist **out);

/*
 * pwd_blocklist_contains looks the password (len bytes) up: first as given
 * and then, when it holds ASCII capitals A-Z, in its ASCII-lower-cased form,
 * so that "PASSWORD1" and "Password1" match a listed "password1". A list
 * built from text (pwd-policy blocklist build) holds each word with capitals
 * as given and lower-cased too, so every ASCII spelling of a listed word
 * matches.
 * Results: 1 listed, 0 not listed, -1 for a null list or a null password.
 * A false match has odds of about n/2^64 for a list of n entries. On a list
 * whose keys are out of order the answer may be wrong, but the lookup always
 * ends: at most 8 interpolation rounds, a gallop and a binary search of what
 * is left.
 */
PWD_BLOCKLIST_API int pwd_blocklist_contains(const pwd_blocklist *list, const char *password,
                                             size_t len);

/* pwd_blocklist_size gives the number of entries; 0 for a null list. */
PWD_BLOCKLIST_API unsigned long long pwd_blocklist_size(const pwd_blocklist *list);

/* pwd_blocklist_close unmaps the file and frees the list; NULL is ignored. */
PWD_BLOCKLIST_API void pwd_blocklist_close(pwd_blocklist *list);

#ifdef __cplusplus
}
#endif

#endif
