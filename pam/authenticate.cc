// pam_sm_authenticate: the password against the stored form in the account
// store and, with blocklist=, a correct password against the list: a listed
// one still authenticates, and the account step asks for a change.
// pam_sm_setcred has no credentials to set.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>

#include <string>

#include "module_blocklist.h"
#include "module_entry.h"
#include "module_log.h"
#include "module_options.h"
#include "pwd_policy_store/flows.h"

namespace pam_pwd_policy {
namespace {

namespace store = pwd_policy::store;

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
    // A finding of an earlier call on this handle is not this password's.
    forget_listed_password(pamh);
    // A list that cannot be used fails the login before a password is asked.
    Blocklist blocklist;
    if (options.blocklist_at_login && !open_blocklist(pamh, options, blocklist))
        return PAM_AUTHINFO_UNAVAIL;

    const char *password = nullptr;
    result = pam_get_authtok(pamh, PAM_AUTHTOK, &password, nullptr);
    if (result != PAM_SUCCESS || password == nullptr) {
        debug_log(pamh, options, "user %s: no password (%s)", user, pam_strerror(pamh, result));
        return result != PAM_SUCCESS ? authtok_result(result) : PAM_AUTH_ERR;
    }

    // A store that does not exist yet holds no accounts: nobody's password
    // has been set through it.
    store::AuthOptions auth;
    auth.blocklist = blocklist.get();
    const store::AuthResult verdict = store::authenticate(options.store, user, password, auth);
    switch (verdict.verdict) {
        case store::Verdict::kAccepted:
            debug_log(pamh, options, "user %s: authenticated (%s form)", user,
                      std::string(store::form_name(verdict.form)).c_str());
            return PAM_SUCCESS;
        case store::Verdict::kCompromised:
            // Without the note the account step could not force the change.
            if (const int noted = note_listed_password(pamh, user); noted != PAM_SUCCESS) {
                pam_syslog(pamh, LOG_ERR, "user %s: the blocklist finding cannot be kept (%s)",
                           user, pam_strerror(pamh, noted));
                return PAM_AUTH_ERR;
            }
            pam_syslog(pamh, LOG_WARNING,
                       "password of user %s is on the blocklist %s: a change is required", user,
                       options.blocklist.c_str());
            return PAM_SUCCESS;
        case store::Verdict::kWrongPassword:
            pam_syslog(pamh, LOG_NOTICE, "authentication failure; user=%s", user);
            return PAM_AUTH_ERR;
        case store::Verdict::kUnknownUser:
            // The name may be a password typed into the wrong prompt: not logged.
            pam_syslog(pamh, LOG_NOTICE, "authentication failure; user not in the store");
            return options.user_unknown ? PAM_USER_UNKNOWN : PAM_AUTH_ERR;
        case store::Verdict::kStoreUntrusted:
            pam_syslog(pamh, LOG_ERR, "account store refused: %s", verdict.error.message.c_str());
            return PAM_AUTHINFO_UNAVAIL;
        case store::Verdict::kStoreFailed:
            pam_syslog(pamh, LOG_ERR, "%s", verdict.error.message.c_str());
            return PAM_AUTHINFO_UNAVAIL;
    }
    return PAM_AUTH_ERR;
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
