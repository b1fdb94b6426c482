// SPDX-License-Identifier: Apache-2.0
// The module's options, as a service file gives them after the module's path.
#ifndef PAM_PWD_POLICY_MODULE_OPTIONS_H
#define PAM_PWD_POLICY_MODULE_OPTIONS_H

#include <security/pam_modules.h>

#include <string>

#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/forms.h"

namespace pwd_policy::pam {

struct ModuleOptions {
    std::string store;  // store=FILE: the account store, an absolute path
    pwd_policy::store::Form form = pwd_policy::store::Form::kSha256;  // form=: new passwords
    bool debug = false;             // module diagnostics at LOG_DEBUG
    bool enforce_for_root = false;  // refusals hold for changes made by root too
    bool nodelay = false;           // no failure delay after a wrong password
    bool user_unknown = false;      // PAM_USER_UNKNOWN for users not in the store
    // blocklist=FILE: passwords known to attackers, an absolute path. Refused
    // as new passwords; at login a correct listed one must be changed, unless
    // blocklist_at_login=no.
    std::string blocklist;
    bool blocklist_at_login = true;
    // A blocklist= that is not an absolute path: the steps that would use the
    // list fail closed rather than go on without it.
    bool blocklist_unusable = false;
    // check_only: the checking line of a stack, before the system's own
    // module: the new password is checked and nothing is saved. Without it
    // the line checks again and saves (the line after the system's module).
    bool check_only = false;
    // require_policy: a password change fails closed while no policy is
    // configured or the settings directory could have been written by others.
    bool require_policy = false;
    bool use_authtok = false;  // the new password comes from an earlier module
    int retry = 1;             // retry=N: attempts at a new password, 1 to 10
    // iterations=N: the PBKDF2 count of new sha256 passwords and upgrades,
    // and the SHA-256 work of every failed login.
    int iterations = pwd_policy::store::kDefaultIterations;
    bool no_upgrade = false;          // authenticate never rewrites a stored password
    bool upgrade_reversible = false;  // authenticate rewrites aes texts too
};

// Reads the service file's arguments. An unknown option or a bad value is
// logged (LOG_ERR) and ignored (a bad blocklist= sets blocklist_unusable);
// the options that pam_get_authtok reads itself
// (use_authtok, use_first_pass, try_first_pass, authtok_type=) are accepted.
// retry= outside 1..10 is logged and the default kept.
ModuleOptions parse_options(pam_handle_t *pamh, int argc, const char **argv);

// False, with a LOG_ERR line, when no usable store= was given.
bool store_configured(pam_handle_t *pamh, const ModuleOptions &options);

}  // namespace pwd_policy::pam

#endif
