// SPDX-License-Identifier: Apache-2.0
#include "module_options.h"

#include <security/pam_ext.h>
#include <syslog.h>

#include <string>

#include "module_log.h"

namespace pwd_policy::pam {

bool parse_options(pam_handle_t *pamh, int argc, const char **argv, ModuleOptions &options) {
    options = ModuleOptions{};
    std::string error;
    if (!pwd_policy::store::read_module_arguments(argc, argv, options, error)) {
        pam_syslog(pamh, LOG_ERR, "%s: the module refuses every request until its line is fixed",
                   error.c_str());
        return false;
    }
    debug_log(pamh, options,
              "store=%s form=%s enforce_for_root=%d nodelay=%d user_unknown=%d iterations=%d "
              "no_upgrade=%d upgrade_reversible=%d check_only=%d require_policy=%d retry=%d",
              options.store.empty() ? "(none)" : options.store.c_str(),
              std::string(pwd_policy::store::form_name(options.form)).c_str(),
              options.enforce_for_root ? 1 : 0, options.nodelay ? 1 : 0,
              options.user_unknown ? 1 : 0, options.iterations, options.no_upgrade ? 1 : 0,
              options.upgrade_reversible ? 1 : 0, options.check_only ? 1 : 0,
              options.require_policy ? 1 : 0, options.retry);
    debug_log(pamh, options, "blocklist=%s blocklist_at_login=%s",
              options.blocklist.empty() ? "(none)" : options.blocklist.c_str(),
              options.blocklist_at_login ? "yes" : "no");
    return true;
}

bool store_configured(pam_handle_t *pamh, const ModuleOptions &options) {
    if (!options.store.empty()) return true;
    pam_syslog(pamh, LOG_ERR, "no store=FILE option: the module has no account store");
    return false;
}

}  // namespace pwd_policy::pam
