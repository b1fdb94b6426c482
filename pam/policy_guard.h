// SPDX-License-Identifier: Apache-2.0
// Whether the policy that a password change is held to is there: the
// settings live under /tmp and a reboot that clears it leaves no policy.
#ifndef PAM_PWD_POLICY_POLICY_GUARD_H
#define PAM_PWD_POLICY_POLICY_GUARD_H

#include <security/pam_modules.h>

#include <string>

namespace pwd_policy::pam {

struct ModuleOptions;

// Empty when the settings directory ($prefix/libpub and
// $prefix/libpub/pwd_policy) passes the rule of 'pwd-policy settings init'
// (directories owned by root or the effective user, writable by neither
// group nor others) and a policy is configured; else what is wrong and what
// to do, for the log.
std::string policy_fault();

// True when the change may go on. Under require_policy a fault stops it
// with a LOG_ERR line naming the user and a message to the user; without
// it, a missing policy is logged once (LOG_WARNING) unless quiet.
bool policy_allows_change(pam_handle_t *pamh, int flags, const ModuleOptions &options,
                          const char *user, bool quiet);

}  // namespace pwd_policy::pam

#endif
