// SPDX-License-Identifier: Apache-2.0
// pam_sm_acct_mgmt: the password's life cycle: by shadow's last change in
// host mode, by the store's set time in store mode (which also honours the
// system's account: unknown users, shadow expiry, entries of another uid). An expired password, and
// one that the auth step found on the blocklist, must be changed before the login goes on; within
// the prompt days the user is told how many days are left.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdint>
#include <ctime>
#include <string>

#include "module_blocklist.h"
#include "module_entry.h"
#include "module_log.h"
#include "module_messages.h"
#include "module_options.h"
#include "policy_guard.h"
#include "pwd_policy.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/flows.h"
#include "system_account.h"
#include "trust_words.h"

namespace pwd_policy::pam {
namespace {

namespace store = pwd_policy::store;

// The life cycle of a password set at pwd_time, told and enforced.
int enforce_life_cycle(pam_handle_t *pamh, int flags, const ModuleOptions &options,
                       const char *user, int64_t pwd_time) {
    const store::LifeCycle life_cycle = store::life_cycle_of(pwd_time);
    const int life = life_cycle.result;
    debug_log(pamh, options, "user %s: life cycle %d", user, life);
    if (life == PWD_POLICY_RESULT_PAST_LIFE_CYCLE) {
        pam_syslog(pamh, LOG_NOTICE, "password of %s has expired%s: a new one is required", user,
                   life_cycle.must_change ? " (marked to be changed)" : "");
        show_error(pamh, flags, notice_text(life));
        return PAM_NEW_AUTHTOK_REQD;
    }
    if (life == PWD_POLICY_RESULT_EXPIRE_PROMPT) {
        const int days = life_cycle.days_left;
        show_info(pamh, flags, notice_text(life));
        // The life cycle may end between the library's two calls: then no count.
        if (days > 0) show_info(pamh, flags, days_left_text(days));
    }
    return PAM_SUCCESS;
}

int listed_password_change(pam_handle_t *pamh, int flags, const ModuleOptions &options,
                           const char *user) {
    debug_log(pamh, options, "user %s: listed password, change required", user);
    show_error(pamh, flags, pwd_policy::blocklist::kListedAtLoginText);
    return PAM_NEW_AUTHTOK_REQD;
}

// A finding of an earlier login kept in the user's entry of the store. The
// store is no account database here: one that cannot be read is logged and
// leaves the decision to shadow.
bool listed_in_store(pam_handle_t *pamh, const ModuleOptions &options, const char *user,
                     const SystemAccount &system) {
    if (!store::valid_user_name(user)) return false;
    // No store yet: no change has been made through the stack, nothing found.
    struct stat info {};
    if (::lstat(options.store.c_str(), &info) != 0 && errno == ENOENT) return false;
    store::StoreError error;
    const auto accounts =
        store::AccountStore::open(options.store, store::AccountStore::Access::kRead, true, error);
    if (!accounts) {
        pam_syslog(pamh, LOG_ERR, "account of %s: blocklist findings of earlier logins unknown: %s",
                   user, error.message.c_str());
        return false;
    }
    const store::Account *account = accounts->find(user);
    return account != nullptr && account->listed_at_login &&
           (account->uid < 0 || !system.in_passwd ||
            account->uid == static_cast<int64_t>(system.uid));
}

// Host mode: the system's module keeps the password, shadow says when it was
// set (so chpasswd, usermod -p and passwd -e count), the library's settings
// say when that is too long ago.
int manage_host_account(pam_handle_t *pamh, int flags, const ModuleOptions &options,
                        const char *user) {
    // A finding of the auth line holds for any user, shadow or directory.
    if (listed_password_noted(pamh, user))
        return listed_password_change(pamh, flags, options, user);
    const SystemAccount system = look_up_account(user);
    if (listed_in_store(pamh, options, user, system))
        return listed_password_change(pamh, flags, options, user);
    if (system.shadow == SystemAccount::Shadow::kUnreadable) {
        // A program that runs as the user (a screen locker) cannot read
        // shadow; the logins that start sessions run as root and enforce it.
        pam_syslog(pamh, LOG_NOTICE,
                   "account of %s: shadow cannot be read as uid %u; the life cycle is left to "
                   "the logins that run as root",
                   user, static_cast<unsigned>(::geteuid()));
        return PAM_IGNORE;
    }
    if (system.shadow == SystemAccount::Shadow::kNone) {
        debug_log(pamh, options, "user %s: no shadow entry, not this module's", user);
        return PAM_IGNORE;
    }
    const PolicyUse policy = policy_use(pamh, flags, options, user, Line::kAccount, false);
    if (policy == PolicyUse::kRefuse) return PAM_AUTHINFO_UNAVAIL;
    if (policy == PolicyUse::kIgnore) return PAM_SUCCESS;
    if (system.last_change < 0) {
        debug_log(pamh, options, "user %s: shadow records no last change, no life cycle", user);
        return PAM_SUCCESS;
    }
    // Day 0 is kMustChangeTime: a change is required now.
    return enforce_life_cycle(pamh, flags, options, user, system.last_change * 86400);
}

int manage_account(pam_handle_t *pamh, int flags, const ModuleOptions &options) {
    const char *user = nullptr;
    const int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return result;
    if (!options.store_mode) return manage_host_account(pamh, flags, options, user);
    if (!store_configured(pamh, options)) return PAM_SERVICE_ERR;
    // The store is the account database, but the system's account still
    // decides whether there is a user and whether the account is open.
    const SystemAccount system = look_up_account(user);
    if (!system.in_passwd) {
        debug_log(pamh, options, "user %s: not in the passwd database", user);
        return PAM_USER_UNKNOWN;
    }
    if (account_expired(system)) {
        pam_syslog(pamh, LOG_NOTICE, "account of %s has expired (shadow expiry date)", user);
        return PAM_ACCT_EXPIRED;
    }
    // Missing or untrusted settings could let an expired password through.
    const PolicyUse policy = policy_use(pamh, flags, options, user, Line::kAccount, false);
    if (policy == PolicyUse::kRefuse) return PAM_AUTHINFO_UNAVAIL;

    store::StoreError error;
    const auto accounts =
        store::AccountStore::open(options.store, store::AccountStore::Access::kRead, true, error);
    if (!accounts) {
        if (error.fault == store::StoreFault::kUntrusted) {
            pam_syslog(pamh, LOG_ERR, "account of %s: account store refused: %s", user,
                       error.message.c_str());
            return PAM_AUTHINFO_UNAVAIL;
        }
        pam_syslog(pamh, LOG_ERR, "account of %s: %s", user, error.message.c_str());
        return PAM_PERM_DENIED;
    }
    const store::Account *account = store::valid_user_name(user) ? accounts->find(user) : nullptr;
    if (account == nullptr) {
        debug_log(pamh, options, "user %s: not in the store", user);
        return PAM_USER_UNKNOWN;
    }
    if (account->uid >= 0 && account->uid != static_cast<int64_t>(system.uid)) {
        pam_syslog(pamh, LOG_WARNING,
                   "account of %s: the store entry was made for uid %lld, the account is uid %u "
                   "now (a deleted user of the same name): the entry is ignored",
                   user, static_cast<long long>(account->uid), static_cast<unsigned>(system.uid));
        return PAM_USER_UNKNOWN;
    }

    if (listed_password_noted(pamh, user))
        return listed_password_change(pamh, flags, options, user);

    // Values an untrusted directory holds are no policy of the system's.
    if (policy == PolicyUse::kIgnore) return PAM_SUCCESS;
    return enforce_life_cycle(pamh, flags, options, user, account->pwd_time);
}

}  // namespace
}  // namespace pwd_policy::pam

PAM_PWD_POLICY_ENTRY int pam_sm_acct_mgmt(pam_handle_t *pamh, int flags, int argc,
                                          const char **argv) {
    return pwd_policy::pam::with_options(
        pamh, argc, argv, [&](const pwd_policy::pam::ModuleOptions &options) {
            return pwd_policy::pam::manage_account(pamh, flags, options);
        });
}
