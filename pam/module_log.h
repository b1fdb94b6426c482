// SPDX-License-Identifier: Apache-2.0
// The module's own diagnostics: LOG_DEBUG lines through pam_syslog, sent only
// with the debug option. The library's diagnostics stay under its own API
// debug setting. No line carries a password or a stored text.
#ifndef PAM_PWD_POLICY_MODULE_LOG_H
#define PAM_PWD_POLICY_MODULE_LOG_H

#include <security/pam_modules.h>

namespace pwd_policy::pam {

struct ModuleOptions;

void debug_log(pam_handle_t *pamh, const ModuleOptions &options, const char *format, ...)
    __attribute__((format(printf, 3, 4)));

}  // namespace pwd_policy::pam

#endif
