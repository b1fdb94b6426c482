// pam_sm_acct_mgmt: the password's life cycle. An expired password must be
// changed before the login goes on; within the prompt days the user is told
// how many days are left.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>

#include <ctime>
#include <string>

#include "account_store.h"
#include "module_entry.h"
#include "module_log.h"
#include "module_messages.h"
#include "module_options.h"
#include "pwd_policy.h"

namespace pam_pwd_policy {
namespace {

using pwd_policy_store::Account;
using pwd_policy_store::AccountStore;

// The life-cycle checks read only pwd_time: a record without history.
pwd_pri_info record_of(const Account &account) {
    pwd_pri_info info{};
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    info.pwd_time.tv_sec = static_cast<time_t>(account.pwd_time);
    return info;
}

int manage_account(pam_handle_t *pamh, int flags, const ModuleOptions &options) {
    if (!store_configured(pamh, options)) return PAM_SERVICE_ERR;
    const char *user = nullptr;
    const int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return result;

    std::string error;
    const auto store = AccountStore::open(options.store, AccountStore::Access::kRead, true, error);
    if (!store) {
        pam_syslog(pamh, LOG_ERR, "%s", error.c_str());
        return PAM_PERM_DENIED;
    }
    const Account *account = pwd_policy_store::valid_user_name(user) ? store->find(user) : nullptr;
    if (account == nullptr) {
        debug_log(pamh, options, "user %s: not in the store", user);
        return PAM_USER_UNKNOWN;
    }

    // The record lives on this stack frame; the calls below only read it.
    pwd_pri_info info = record_of(*account);
    const int life = pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(&info);
    debug_log(pamh, options, "user %s: life cycle %d", user, life);
    if (life == PWD_POLICY_RESULT_PAST_LIFE_CYCLE) {
        show_error(pamh, flags, notice_text(life));
        return PAM_NEW_AUTHTOK_REQD;
    }
    if (life == PWD_POLICY_RESULT_EXPIRE_PROMPT) {
        const int days = pwd_policy_get_pwd_past_expire_days(&info);
        show_info(pamh, flags, notice_text(life));
        // The life cycle may end between the two calls: then no count.
        if (days > 0) show_info(pamh, flags, days_left_text(days));
    }
    return PAM_SUCCESS;
}

}  // namespace
}  // namespace pam_pwd_policy

PAM_PWD_POLICY_ENTRY int pam_sm_acct_mgmt(pam_handle_t *pamh, int flags, int argc,
                                          const char **argv) {
    return pam_pwd_policy::guarded(pamh, [&] {
        const pam_pwd_policy::ModuleOptions options =
            pam_pwd_policy::parse_options(pamh, argc, argv);
        return pam_pwd_policy::manage_account(pamh, flags, options);
    });
}
