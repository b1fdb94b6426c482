// SPDX-License-Identifier: Apache-2.0
// Whether the policy that a step is held to is there and can be trusted: the
// settings live under /tmp, a reboot that clears it leaves no policy, and a
// settings directory that another user made holds that user's policy.
#ifndef PAM_PWD_POLICY_POLICY_GUARD_H
#define PAM_PWD_POLICY_POLICY_GUARD_H

#include <security/pam_modules.h>

namespace pwd_policy::pam {

struct ModuleOptions;

// The module's lines, for the log.
enum class Line { kAuth, kAccount, kPassword };

// What a step does with the library's settings.
enum class PolicyUse {
    kUse,     // the settings are trusted (or missing: no policy)
    kIgnore,  // untrusted, without require_policy: the step acts as if no policy were set
    kRefuse,  // require_policy and no trusted policy: the step fails closed
};

// Checks the settings directory and libpub once (one fstatat each) for this
// call. Under require_policy a missing or untrusted directory, or no policy
// configured, is kRefuse with a LOG_ERR line saying why (and on the password
// line a message to the user). Without it, an untrusted directory is kIgnore
// with a LOG_WARNING line naming the directory's owner and mode; on the
// password line a missing policy is logged (LOG_WARNING) unless quiet.
PolicyUse policy_use(pam_handle_t *pamh, int flags, const ModuleOptions &options, const char *user,
                     Line line, bool quiet);

}  // namespace pwd_policy::pam

#endif
