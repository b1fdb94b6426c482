// SPDX-License-Identifier: Apache-2.0
// The module's options, as a service file gives them after the module's path:
// the rows of the front ends' option table (pwd_policy_store/frontend.h) that
// a module line may hold.
#ifndef PAM_PWD_POLICY_MODULE_OPTIONS_H
#define PAM_PWD_POLICY_MODULE_OPTIONS_H

#include <security/pam_modules.h>

#include "pwd_policy_store/frontend.h"

namespace pwd_policy::pam {

// mode=host|store, conf=FILE, store=FILE, form=, iterations=N, blocklist=FILE, blocklist_at_login=,
// retry=N (1 to 10), and the flags require_policy, enforce_for_root,
// check_only, use_authtok, user_unknown, nodelay, no_upgrade,
// upgrade_reversible and debug; use_first_pass, try_first_pass and
// authtok_type= are read by pam_get_authtok.
struct ModuleOptions : pwd_policy::store::FrontendOptions {};

// Reads the policy file (conf=, else the default file, which may be missing)
// and then the service file's arguments, which beat the file's values. In
// host mode the store defaults to kHostStorePath. false, with a LOG_ERR line naming the
// option or the file's fault, for an unknown option, a bad value, or a policy
// file that is untrusted or malformed: a module that enforces a
// policy does not go on with part of its line, every step then gives
// PAM_SERVICE_ERR.
bool parse_options(pam_handle_t *pamh, int argc, const char **argv, ModuleOptions &options);

// False, with a LOG_ERR line, when no usable store= was given.
bool store_configured(pam_handle_t *pamh, const ModuleOptions &options);

}  // namespace pwd_policy::pam

#endif
