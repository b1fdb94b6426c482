// pam_sm_chauthtok: a new password goes through the store's change flow (the
// composite check with the user name, the blocklist of blocklist=, the
// comparison with the current password, the repeat check) and, once
// accepted, into the account store with its history and the time it was set.
// Here the flow's outcome becomes the user's messages and a PAM code.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "module_blocklist.h"
#include "module_entry.h"
#include "module_log.h"
#include "module_messages.h"
#include "module_options.h"
#include "pwd_policy.h"
#include "pwd_policy_store/flows.h"
#include "trust_words.h"

namespace pam_pwd_policy {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;

// The user's text for a policy finding of the flow.
std::string finding_text(ChangeOutcome outcome, int library_result) {
    if (outcome == ChangeOutcome::kListed) return pwd_policy_blocklist::kListedPasswordText;
    return outcome == ChangeOutcome::kSameAsCurrent ? module_text(ModuleText::kSameAsCurrent)
                                                    : result_text(library_result);
}

int update_password(pam_handle_t *pamh, int flags, const ModuleOptions &options) {
    if (!store_configured(pamh, options)) return PAM_SERVICE_ERR;
    const char *user = nullptr;
    int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return result;
    if (!store::valid_user_name(user)) {
        pam_syslog(pamh, LOG_ERR, "user name %s cannot be kept in the account store", user);
        return PAM_USER_UNKNOWN;
    }

    // A list that cannot be used stops the change before a password is asked.
    Blocklist blocklist;
    if (!open_blocklist(pamh, options, blocklist)) return PAM_AUTHINFO_UNAVAIL;

    // Asked before the store is locked: a person at the prompt must not hold
    // up other changes.
    const char *password = nullptr;
    result = pam_get_authtok(pamh, PAM_AUTHTOK, &password, nullptr);
    if (result != PAM_SUCCESS || password == nullptr) {
        debug_log(pamh, options, "user %s: no new password (%s)", user, pam_strerror(pamh, result));
        return result != PAM_SUCCESS ? authtok_result(result) : PAM_AUTHTOK_ERR;
    }
    const size_t length = std::strlen(password);
    if (length == 0 || length > store::kMaxPasswordLength) {
        show_error(pamh, flags,
                   module_text(length == 0 ? ModuleText::kNoPassword : ModuleText::kTooLong));
        return PAM_AUTHTOK_ERR;
    }

    // Root setting a password (passwd run by root) is told what the policy
    // found and may go ahead, unless enforce_for_root. A change that login or
    // sshd asks for because the password has expired runs as root as well and
    // is held to the policy all the same.
    store::ChangeOptions change;
    change.waive_findings = ::getuid() == 0 && !options.enforce_for_root &&
                            (static_cast<unsigned>(flags) & PAM_CHANGE_EXPIRED_AUTHTOK) == 0;
    change.blocklist = blocklist.get();
    const store::ChangeResult changed =
        store::change_password(options.store, user, password, options.form, change);
    debug_log(pamh, options, "user %s: composite check %d", user, changed.check_result);
    if (changed.check_result == PWD_POLICY_RESULT_WEAK)
        show_info(pamh, flags, result_text(changed.check_result));
    for (const store::Finding &finding : changed.waived) {
        show_error(pamh, flags, finding_text(finding.outcome, finding.library_result));
        debug_log(pamh, options, "user %s: policy finding %d waived for root", user,
                  finding.library_result);
    }

    switch (changed.outcome) {
        case ChangeOutcome::kChanged:
        case ChangeOutcome::kCreated:
            if (changed.outcome == ChangeOutcome::kCreated)
                debug_log(pamh, options, "user %s: new in the store", user);
            pam_syslog(pamh, LOG_NOTICE, "password changed for %s", user);
            // The listed password the account step asked to replace is gone.
            forget_listed_password(pamh);
            return PAM_SUCCESS;
        case ChangeOutcome::kListed:
            show_error(pamh, flags, pwd_policy_blocklist::kListedPasswordText);
            debug_log(pamh, options, "user %s: new password refused (listed)", user);
            return PAM_AUTHTOK_ERR;
        case ChangeOutcome::kRejectedByPolicy:
        case ChangeOutcome::kSameAsCurrent:
        case ChangeOutcome::kRepeated: {
            const int library_result =
                changed.outcome == ChangeOutcome::kSameAsCurrent ? -1 : changed.library_result;
            show_error(pamh, flags, finding_text(changed.outcome, changed.library_result));
            if (library_result >= 0) pwd_policy_print_result_info(library_result);
            debug_log(pamh, options, "user %s: new password refused (%d)", user, library_result);
            return PAM_AUTHTOK_ERR;
        }
        case ChangeOutcome::kNoRandomness:
            pam_syslog(pamh, LOG_ERR, "no randomness for a new salt");
            return PAM_AUTHTOK_ERR;
        case ChangeOutcome::kNoMemory:
            return PAM_BUF_ERR;
        case ChangeOutcome::kEncodeFailed:
            pam_syslog(pamh, LOG_ERR, "the library could not make the %s form",
                       std::string(store::form_name(options.form)).c_str());
            return PAM_AUTHTOK_ERR;
        case ChangeOutcome::kStoreUntrusted:
            pam_syslog(pamh, LOG_ERR, "account store refused: %s", changed.error.message.c_str());
            return PAM_AUTHINFO_UNAVAIL;
        case ChangeOutcome::kStoreFailed:
            pam_syslog(pamh, LOG_ERR, "%s", changed.error.message.c_str());
            return PAM_AUTHTOK_ERR;
    }
    return PAM_AUTHTOK_ERR;
}

}  // namespace
}  // namespace pam_pwd_policy

PAM_PWD_POLICY_ENTRY int pam_sm_chauthtok(pam_handle_t *pamh, int flags, int argc,
                                          const char **argv) {
    // The preliminary pass has nothing to prepare: the store is read and
    // locked only once the new password is known.
    if ((flags & PAM_PRELIM_CHECK) != 0) return PAM_SUCCESS;
    if ((flags & PAM_UPDATE_AUTHTOK) == 0) return PAM_SERVICE_ERR;
    return pam_pwd_policy::guarded(pamh, [&] {
        const pam_pwd_policy::ModuleOptions options =
            pam_pwd_policy::parse_options(pamh, argc, argv);
        return pam_pwd_policy::update_password(pamh, flags, options);
    });
}
