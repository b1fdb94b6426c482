// pam_sm_authenticate: the password against the stored form in the account
// store. pam_sm_setcred has no credentials to set.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>

#include <string>

#include "account_store.h"
#include "module_entry.h"
#include "module_log.h"
#include "module_options.h"
#include "stored_password.h"

namespace pam_pwd_policy {
namespace {

using pwd_policy_store::Account;
using pwd_policy_store::AccountStore;
using pwd_policy_store::matches_stored;
using pwd_policy_store::StoreIterations;
using pwd_policy_store::verify_for_unknown_user;

// The delay after a failed attempt that other password modules ask for; the
// PAM library applies it (or the application's own delay function) once the
// whole stack has failed.
constexpr unsigned int kFailDelayMicroseconds = 2000000;

int authenticate(pam_handle_t *pamh, const ModuleOptions &options) {
    if (!store_configured(pamh, options)) return PAM_SERVICE_ERR;
    const char *user = nullptr;
    int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return result;
    if (!options.nodelay) pam_fail_delay(pamh, kFailDelayMicroseconds);

    const char *password = nullptr;
    result = pam_get_authtok(pamh, PAM_AUTHTOK, &password, nullptr);
    if (result != PAM_SUCCESS || password == nullptr) {
        debug_log(pamh, options, "user %s: no password (%s)", user, pam_strerror(pamh, result));
        return result != PAM_SUCCESS ? authtok_result(result) : PAM_AUTH_ERR;
    }

    // A store that does not exist yet holds no accounts: nobody's password
    // has been set through it.
    std::string error;
    const auto store = AccountStore::open(options.store, AccountStore::Access::kRead, true, error);
    if (!store) {
        pam_syslog(pamh, LOG_ERR, "%s", error.c_str());
        return PAM_AUTHINFO_UNAVAIL;
    }
    const StoreIterations iterations;
    const Account *account = pwd_policy_store::valid_user_name(user) ? store->find(user) : nullptr;
    if (account == nullptr) {
        verify_for_unknown_user(password);
        // The name may be a password typed into the wrong prompt: not logged.
        pam_syslog(pamh, LOG_NOTICE, "authentication failure; user not in the store");
        return options.user_unknown ? PAM_USER_UNKNOWN : PAM_AUTH_ERR;
    }
    if (!matches_stored(*account, password)) {
        pam_syslog(pamh, LOG_NOTICE, "authentication failure; user=%s", user);
        return PAM_AUTH_ERR;
    }
    debug_log(pamh, options, "user %s: authenticated (%s form)", user,
              std::string(pwd_policy_store::form_name(account->form)).c_str());
    return PAM_SUCCESS;
}

}  // namespace
}  // namespace pam_pwd_policy

PAM_PWD_POLICY_ENTRY int pam_sm_authenticate(pam_handle_t *pamh, int flags, int argc,
                                             const char **argv) {
    (void)flags;
    return pam_pwd_policy::guarded(pamh, [&] {
        const pam_pwd_policy::ModuleOptions options =
            pam_pwd_policy::parse_options(pamh, argc, argv);
        return pam_pwd_policy::authenticate(pamh, options);
    });
}

PAM_PWD_POLICY_ENTRY int pam_sm_setcred(pam_handle_t *pamh, int flags, int argc,
                                        const char **argv) {
    (void)pamh;
    (void)flags;
    (void)argc;
    (void)argv;
    return PAM_SUCCESS;
}
