// SPDX-License-Identifier: Apache-2.0
// What every entry point of the module shares: its options, the user's name,
// the way conversation results are passed on, and the rule that no C++
// exception leaves the module for the C code of the PAM library.
#ifndef PAM_PWD_POLICY_MODULE_ENTRY_H
#define PAM_PWD_POLICY_MODULE_ENTRY_H

#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>

#include <new>

#include "module_options.h"

// The module's entry points are its only exported symbols (see exports.map).
#define PAM_PWD_POLICY_ENTRY extern "C" __attribute__((visibility("default")))

namespace pwd_policy::pam {

// The user name the application gave, or asked for through pam_get_user. An
// empty name is PAM_USER_UNKNOWN.
int get_user_name(pam_handle_t *pamh, const char **user);

// The result of pam_get_authtok as the module returns it: a conversation that
// asks to be called again is PAM_INCOMPLETE to the application.
int authtok_result(int result);

// Runs body and gives its result; an exception out of the store's containers
// becomes PAM_BUF_ERR (no memory) or PAM_SYSTEM_ERR.
template <typename Body>
int guarded(pam_handle_t *pamh, Body &&body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc &) {
        pam_syslog(pamh, LOG_CRIT, "out of memory");
        return PAM_BUF_ERR;
    } catch (...) {
        pam_syslog(pamh, LOG_ERR, "unexpected internal error");
        return PAM_SYSTEM_ERR;
    }
}

// An entry point: guarded, with the module line's options read first. A line
// the module cannot read fails every step with PAM_SERVICE_ERR, before body
// runs; else body(options) gives the result.
template <typename Body>
int with_options(pam_handle_t *pamh, int argc, const char **argv, Body &&body) noexcept {
    return guarded(pamh, [&]() -> int {
        ModuleOptions options;
        if (!parse_options(pamh, argc, argv, options)) return PAM_SERVICE_ERR;
        return body(static_cast<const ModuleOptions &>(options));
    });
}

}  // namespace pwd_policy::pam

#endif
