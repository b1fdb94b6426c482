// SPDX-License-Identifier: Apache-2.0
#include "policy_guard.h"

#include <security/pam_ext.h>
#include <syslog.h>

#include <cstdio>
#include <string>

#include "module_messages.h"
#include "module_options.h"
#include "pwd_policy.h"
#include "pwd_policy_store/frontend.h"

namespace pwd_policy::pam {
namespace {

namespace store = pwd_policy::store;

// Decides whether a step may use the policy settings, from one check of their directory. With
// require_policy, anything short of a trusted directory with a configured policy gives kRefuse;
// without it, only an untrusted directory changes the answer, to kIgnore. The log lines name the
// step, and this hint ends those that applying the settings would answer.
constexpr const char kFix[] = " (run 'pwd-policy settings apply' as root)";

const char *step_name(Line line) {
    switch (line) {
        case Line::kAuth:
            return "authentication";
        case Line::kAccount:
            return "account";
        case Line::kPassword:
            return "password change";
    }
    return "";
}

}  // namespace

PolicyUse policy_use(pam_handle_t *pamh, int flags, const ModuleOptions &options, const char *user,
                     Line line, bool quiet) {
    const store::SettingsCheck check = store::check_settings_directory();
    if (options.require_policy) {
        std::string fault;
        // Trust is tested first, so the library is not asked about a policy in a directory that
        // failed the check.
        if (check.trust != store::SettingsTrust::kTrusted)
            fault = "the settings directory is not usable: " + check.reason + kFix;
        else if (pwd_policy_is_config_policy() != 1)
            fault = "no password policy is configured in " +
                    store::settings_path(PWD_POLICY_ENV_DIR) + kFix;
        if (fault.empty()) return PolicyUse::kUse;
        pam_syslog(pamh, LOG_ERR, "%s for %s refused (require_policy): %s", step_name(line), user,
                   fault.c_str());
        if (line == Line::kPassword) show_error(pamh, flags, module_text(ModuleText::kNoPolicy));
        return PolicyUse::kRefuse;
    }
    // Any trust value but kUntrusted goes on to kUse here, even when no policy is configured.
    if (check.trust == store::SettingsTrust::kUntrusted) {
        char mode[8];
        // Pads to four octal digits, so mode 0700 is logged as "0700"; the buffer size cuts
        // anything longer than seven digits.
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(check.mode));
        pam_syslog(pamh, LOG_WARNING,
                   "%s for %s: the settings directory %s (owner uid %u, mode %s) cannot be "
                   "trusted, its values are not used and no policy applies: %s",
                   step_name(line), user, check.directory.c_str(),
                   static_cast<unsigned>(check.owner), mode, check.reason.c_str());
        return PolicyUse::kIgnore;
    }
    // quiet drops only this warning, which the check_only line before has already logged; refusals
    // and untrusted directories are logged regardless.
    if (line == Line::kPassword && !quiet && pwd_policy_is_config_policy() != 1)
        pam_syslog(pamh, LOG_WARNING,
                   "password change for %s: no password policy is configured; only the size "
                   "warning applies%s",
                   user, kFix);
    return PolicyUse::kUse;
}

}  // namespace pwd_policy::pam
