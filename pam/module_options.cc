// SPDX-License-Identifier: Apache-2.0
#include "module_options.h"

#include <security/pam_ext.h>
#include <syslog.h>

#include <string>

#include "module_log.h"

namespace pwd_policy::pam {

bool parse_options(pam_handle_t *pamh, int argc, const char **argv, ModuleOptions &options) {
    namespace store = pwd_policy::store;
    options = ModuleOptions{};
    std::string error;
    // The line is read twice: first for conf= (and to refuse a bad line
    // before any file is read), then over the file's values, which it beats.
    ModuleOptions line;
    if (!store::read_module_arguments(argc, argv, line, error)) {
        pam_syslog(pamh, LOG_ERR, "%s: the module refuses every request until its line is fixed",
                   error.c_str());
        return false;
    }
    const std::string conf = line.conf.empty() ? store::kDefaultPolicyFile : line.conf;
    if (!store::read_policy_options(conf, line.conf.empty(), options, error)) {
        pam_syslog(pamh, LOG_ERR,
                   "%s: the module refuses every request until the policy file is fixed",
                   error.c_str());
        return false;
    }
    if (!store::read_module_arguments(argc, argv, options, error)) return false;
    // A host keeps its history in the packages' store unless told otherwise;
    // a store that is the account database is always named.
    if (!options.store_mode && options.store.empty()) options.store = store::kHostStorePath;
    debug_log(pamh, options,
              "mode=%s conf=%s store=%s form=%s enforce_for_root=%d nodelay=%d user_unknown=%d "
              "iterations=%d no_upgrade=%d upgrade_reversible=%d check_only=%d "
              "require_policy=%d retry=%d",
              options.store_mode ? "store" : "host", conf.c_str(),
              options.store.empty() ? "(none)" : options.store.c_str(),
              std::string(store::form_name(options.form)).c_str(), options.enforce_for_root ? 1 : 0,
              options.nodelay ? 1 : 0, options.user_unknown ? 1 : 0, options.iterations,
              options.no_upgrade ? 1 : 0, options.upgrade_reversible ? 1 : 0,
              options.check_only ? 1 : 0, options.require_policy ? 1 : 0, options.retry);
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
