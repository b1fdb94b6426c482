// SPDX-License-Identifier: Apache-2.0
// pam_sm_authenticate. In host mode (the default) the line stands after the
// module that authenticates (pam_unix, pam_sss): it looks the password that
// module left in PAM_AUTHTOK up in blocklist= and notes a listed one for the
// account step; it never asks and never decides (PAM_IGNORE). In store mode:
// the password against the stored form in the account store and, with
// blocklist=, a correct password against the list: a listed one still
// authenticates, and the account step asks for a change.
// pam_sm_setcred has no credentials to set.
#include <pwd.h>
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>

#include <cstring>
#include <string>

#include "module_blocklist.h"
#include "module_entry.h"
#include "module_log.h"
#include "module_options.h"
#include "policy_guard.h"
#include "pwd_policy_store/flows.h"
#include "pwd_policy_store/frontend.h"
#include "system_account.h"

namespace pwd_policy::pam {
namespace {

namespace store = pwd_policy::store;

// The delay after a failed attempt that other password modules ask for; the
// PAM library applies it (or the application's own delay function) once the
// whole stack has failed.
constexpr unsigned int kFailDelayMicroseconds = 2000000;

// The rewrite of a weaker stored password that the login made, or could not
// make: the login succeeds either way.
void log_upgrade(pam_handle_t *pamh, const char *user, const store::AuthResult &verdict) {
    const std::string why(store::upgrade_reason_text(verdict.upgrade));
    if (verdict.upgraded) {
        std::string now(store::form_name(verdict.upgraded_form));
        if (verdict.upgraded_form == store::Form::kSha256)
            now += ", " + std::to_string(verdict.upgraded_iterations) + " iterations";
        pam_syslog(pamh, LOG_INFO, "stored password of %s upgraded (%s): %s, new salt", user,
                   why.c_str(), now.c_str());
    } else if (verdict.upgrade_error.fault != store::StoreFault::kNone) {
        pam_syslog(pamh, LOG_WARNING,
                   "stored password of %s not upgraded (%s), the login goes on: %s", user,
                   why.c_str(), verdict.upgrade_error.message.c_str());
    }
}

// Host mode: the blocklist at login, after the authenticating module.
int look_up_login_password(pam_handle_t *pamh, const ModuleOptions &options) {
    const char *user = nullptr;
    const int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return PAM_IGNORE;
    // A finding of an earlier call on this handle is not this password's.
    forget_listed_password(pamh);
    if (!options.blocklist_at_login || options.blocklist.empty()) return PAM_IGNORE;
    const void *item = nullptr;
    if (pam_get_item(pamh, PAM_AUTHTOK, &item) != PAM_SUCCESS || item == nullptr) {
        debug_log(pamh, options, "user %s: no password from an earlier module to look up", user);
        return PAM_IGNORE;
    }
    Blocklist blocklist;
    if (!open_blocklist(pamh, options, user, blocklist)) return PAM_IGNORE;
    const char *password = static_cast<const char *>(item);
    if (pwd_blocklist_contains(blocklist.get(), password, std::strlen(password)) != 1) {
        debug_log(pamh, options, "user %s: the password is not on the blocklist", user);
        return PAM_IGNORE;
    }
    if (const int noted = note_listed_password(pamh, user); noted != PAM_SUCCESS) {
        pam_syslog(pamh, LOG_ERR, "authentication of %s: the blocklist finding cannot be kept (%s)",
                   user, pam_strerror(pamh, noted));
        return PAM_IGNORE;
    }
    pam_syslog(pamh, LOG_WARNING,
               "password of user %s is on the blocklist %s: a change is required", user,
               options.blocklist.c_str());
    // Kept in the user's entry too, so that it holds beyond this handle (a
    // later login without a password, a change given up).
    const SystemAccount system = look_up_account(user);
    store::StoreError error;
    if (!store::mark_listed_at_login(options.store, user,
                                     system.in_passwd ? static_cast<int64_t>(system.uid) : -1, true,
                                     error) &&
        error.fault != store::StoreFault::kNone)
        pam_syslog(pamh, LOG_WARNING, "user %s: the finding is not kept in the store: %s", user,
                   error.message.c_str());
    return PAM_IGNORE;
}

int authenticate(pam_handle_t *pamh, int flags, const ModuleOptions &options) {
    if (!options.store_mode) return look_up_login_password(pamh, options);
    if (!store_configured(pamh, options)) return PAM_SERVICE_ERR;
    const char *user = nullptr;
    int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return result;
    if (!options.nodelay) pam_fail_delay(pamh, kFailDelayMicroseconds);
    // The login itself reads no setting: only require_policy stops it.
    if (options.require_policy &&
        policy_use(pamh, flags, options, user, Line::kAuth, false) == PolicyUse::kRefuse)
        return PAM_AUTHINFO_UNAVAIL;
    // A finding of an earlier call on this handle is not this password's.
    forget_listed_password(pamh);
    // A list that cannot be used fails the login before a password is asked.
    Blocklist blocklist;
    if (options.blocklist_at_login && !open_blocklist(pamh, options, user, blocklist))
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
    auth.iterations = options.iterations;
    auth.upgrade = !options.no_upgrade;
    auth.upgrade_form = options.form;
    auth.upgrade_reversible = options.upgrade_reversible;
    // The system's account still decides who exists and who is locked; the
    // password is verified all the same, so every refusal costs alike.
    const SystemAccount system = look_up_account(user);
    if (system.in_passwd) auth.uid = system.uid;
    auth.locked_by_system = system.locked;
    if (!system.in_passwd) auth.upgrade = false;
    const store::AuthResult verdict = store::authenticate(options.store, user, password, auth);
    if (!system.in_passwd) {
        pam_syslog(pamh, LOG_NOTICE, "authentication failure; a user unknown to the system");
        return PAM_USER_UNKNOWN;
    }
    if (verdict.locked) {
        pam_syslog(pamh, LOG_NOTICE, "authentication failure; user=%s is locked%s", user,
                   system.locked ? " (shadow)" : " (pwd-policy lock)");
        return PAM_AUTH_ERR;
    }
    if (verdict.stale_entry)
        pam_syslog(pamh, LOG_WARNING,
                   "user %s: the store entry was made for another uid than %u (a deleted user "
                   "of the same name): the entry is ignored",
                   user, static_cast<unsigned>(system.uid));
    switch (verdict.verdict) {
        case store::Verdict::kAccepted:
            debug_log(pamh, options, "user %s: authenticated (%s form)", user,
                      std::string(store::form_name(verdict.form)).c_str());
            log_upgrade(pamh, user, verdict);
            return PAM_SUCCESS;
        case store::Verdict::kCompromised:
            // Without the note the account step could not force the change.
            if (const int noted = note_listed_password(pamh, user); noted != PAM_SUCCESS) {
                pam_syslog(pamh, LOG_ERR,
                           "authentication of %s: the blocklist finding cannot be kept (%s)", user,
                           pam_strerror(pamh, noted));
                return PAM_AUTH_ERR;
            }
            log_upgrade(pamh, user, verdict);
            pam_syslog(pamh, LOG_WARNING,
                       "password of user %s is on the blocklist %s: a change is required", user,
                       options.blocklist.c_str());
            return PAM_SUCCESS;
        case store::Verdict::kWrongPassword:
            pam_syslog(pamh, LOG_NOTICE, "authentication failure; user=%s", user);
            return PAM_AUTH_ERR;
        case store::Verdict::kUnknownUser:
            // With user_unknown the next module decides (pam_unix for users
            // outside the store): no failure of ours to log.
            if (options.user_unknown) {
                debug_log(pamh, options, "user %s: not in the store, left to the next module",
                          user);
                return PAM_USER_UNKNOWN;
            }
            // A name the system does not know may be a password typed into
            // the wrong prompt: it is not logged.
            if (::getpwnam(user) != nullptr)
                pam_syslog(pamh, LOG_NOTICE, "authentication failure; user=%s not in the store",
                           user);
            else
                pam_syslog(pamh, LOG_NOTICE,
                           "authentication failure; a user unknown to the system and the store");
            return PAM_AUTH_ERR;
        case store::Verdict::kStoreUntrusted:
            pam_syslog(pamh, LOG_ERR, "authentication of %s: %s: %s", user,
                       store::verdict_log_reason(verdict.verdict).c_str(),
                       verdict.error.message.c_str());
            return PAM_AUTHINFO_UNAVAIL;
        case store::Verdict::kStoreFailed:
            pam_syslog(pamh, LOG_ERR, "authentication of %s: %s", user,
                       verdict.error.message.c_str());
            return PAM_AUTHINFO_UNAVAIL;
    }
    return PAM_AUTH_ERR;
}

}  // namespace
}  // namespace pwd_policy::pam

PAM_PWD_POLICY_ENTRY int pam_sm_authenticate(pam_handle_t *pamh, int flags, int argc,
                                             const char **argv) {
    return pwd_policy::pam::with_options(
        pamh, argc, argv, [&](const pwd_policy::pam::ModuleOptions &options) {
            return pwd_policy::pam::authenticate(pamh, flags, options);
        });
}

PAM_PWD_POLICY_ENTRY int pam_sm_setcred(pam_handle_t *pamh, int flags, int argc,
                                        const char **argv) {
    (void)flags;
    // No credentials to set; a line the module cannot read still fails.
    return pwd_policy::pam::with_options(
        pamh, argc, argv, [](const pwd_policy::pam::ModuleOptions &) { return PAM_SUCCESS; });
}
