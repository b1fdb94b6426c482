// SPDX-License-Identifier: Apache-2.0
/*
 * The check module's two halves: slapd_glue.c, compiled against slapd's own
 * headers (C), takes the user name out of the entry and logs through slapd;
 * check.cc (C++) parses pwdCheckModuleArg, runs the checks and keeps the
 * blocklist. None of these is exported (exports.map).
 */
#ifndef PWD_POLICY_LDAP_MODULE_H
#define PWD_POLICY_LDAP_MODULE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Checks password (NUL-terminated) for user with the settings in arg
 * (arg_len bytes, not NUL-terminated; NULL when the policy entry has no
 * pwdCheckModuleArg). 0 accepts; non-zero refuses, with *text set to a
 * malloc'd text for the user (NULL only when no memory was left).
 */
int pwd_policy_ldap_check(const char *user, const char *password, const char *arg, size_t arg_len,
                          char **text);

/* A line in slapd's log at its "any" level (errors) or its "stats" level. */
void pwd_policy_ldap_log_error(const char *line);
void pwd_policy_ldap_log_stats(const char *line);

#ifdef __cplusplus
}
#endif

#endif
