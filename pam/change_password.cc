// SPDX-License-Identifier: Apache-2.0
// pam_sm_chauthtok: a new password goes through the store's change flow (the
// composite check with the user name, the blocklist of blocklist=, the
// comparison with the current password, the repeat check) and, once
// accepted, into the account store with its history and the time it was set
// (in host mode only those: the system's module after it keeps the password).
// Here the flow's outcome becomes the user's messages and a PAM code.
//
// The new password is known only in the PAM_UPDATE_AUTHTOK pass: the system's
// module asks for it there, and in the PAM_PRELIM_CHECK pass nobody has typed
// it yet. So both lines of a stack work in that pass and are told apart by an
// option: the check_only line before the system's module (requisite) asks for
// the password and checks it, the line after it (use_authtok) checks again and
// saves. A refusal between the two never reaches the saving line.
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
#include "policy_guard.h"
#include "pwd_policy.h"
#include "pwd_policy_store/flows.h"
#include "pwd_policy_store/frontend.h"
#include "system_account.h"

namespace pwd_policy::pam {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;

// Set by a check_only line that passed: the saving line of the same
// transaction has nothing new to tell the user about warnings.
constexpr const char kCheckedData[] = "pam_pwd_policy_checked";

// The user's text and the log's reason for an outcome: the front ends' table.
std::string finding_text(ChangeOutcome outcome, int library_result) {
    return store::change_user_text(outcome, library_result);
}

std::string refusal_reason(ChangeOutcome outcome, int library_result) {
    return store::change_log_reason(outcome, library_result, store::Form::kSha256);
}

bool checked_earlier(pam_handle_t *pamh) {
    const void *data = nullptr;
    return pam_get_data(pamh, kCheckedData, &data) == PAM_SUCCESS && data != nullptr;
}

void mark_checked(pam_handle_t *pamh) {
    static const char kMark = 1;
    pam_set_data(pamh, kCheckedData, const_cast<char *>(&kMark), nullptr);
}

// What one try at a new password came to.
enum class Attempt { kDone, kTryAgain };

struct AttemptResult {
    Attempt attempt;
    int code;
};

AttemptResult refused(int code) {
    return {Attempt::kTryAgain, code};
}

// Maps the flow's outcome for one password: messages, log lines, the code.
AttemptResult report(pam_handle_t *pamh, int flags, const ModuleOptions &options, const char *user,
                     const store::ChangeResult &changed, bool quiet) {
    debug_log(pamh, options, "user %s: composite check %d", user, changed.check_result);
    if (!quiet && changed.check_result == PWD_POLICY_RESULT_WEAK)
        show_info(pamh, flags, check_text(changed.check_result));
    for (const store::Finding &finding : changed.waived) {
        if (!quiet)
            show_info(pamh, flags,
                      waived_text(finding_text(finding.outcome, finding.library_result)));
        if (!options.check_only)
            pam_syslog(pamh, LOG_NOTICE, "password change for %s: %s, not enforced for root", user,
                       refusal_reason(finding.outcome, finding.library_result).c_str());
    }

    switch (changed.outcome) {
        case ChangeOutcome::kChanged:
        case ChangeOutcome::kCreated:
            if (options.check_only) {
                debug_log(pamh, options, "user %s: the new password passes the checks", user);
                mark_checked(pamh);
                return {Attempt::kDone, PAM_SUCCESS};
            }
            if (changed.outcome == ChangeOutcome::kCreated)
                debug_log(pamh, options, "user %s: new in the store", user);
            pam_syslog(pamh, LOG_NOTICE, "password changed for %s", user);
            // The listed password the account step asked to replace is gone.
            forget_listed_password(pamh);
            return {Attempt::kDone, PAM_SUCCESS};
        case ChangeOutcome::kListed:
            show_error(pamh, flags, finding_text(changed.outcome, changed.library_result));
            pam_syslog(pamh, LOG_NOTICE, "password change for %s refused: on the blocklist %s",
                       user, options.blocklist.c_str());
            return refused(PAM_AUTHTOK_ERR);
        case ChangeOutcome::kRejectedByPolicy:
        case ChangeOutcome::kSameAsCurrent:
        case ChangeOutcome::kRepeated:
            show_error(pamh, flags, finding_text(changed.outcome, changed.library_result));
            if (changed.outcome != ChangeOutcome::kSameAsCurrent)
                pwd_policy_print_result_info(changed.library_result);
            pam_syslog(pamh, LOG_NOTICE, "password change for %s refused: %s", user,
                       refusal_reason(changed.outcome, changed.library_result).c_str());
            return refused(PAM_AUTHTOK_ERR);
        case ChangeOutcome::kNoRandomness:
            pam_syslog(pamh, LOG_ERR, "password change for %s: %s", user,
                       refusal_reason(changed.outcome, -1).c_str());
            return {Attempt::kDone, PAM_AUTHTOK_ERR};
        case ChangeOutcome::kNoMemory:
            return {Attempt::kDone, PAM_BUF_ERR};
        case ChangeOutcome::kEncodeFailed:
            pam_syslog(pamh, LOG_ERR, "password change for %s: %s", user,
                       store::change_log_reason(changed.outcome, -1, options.form).c_str());
            return {Attempt::kDone, PAM_AUTHTOK_ERR};
        case ChangeOutcome::kStoreUntrusted:
            pam_syslog(pamh, LOG_ERR, "password change for %s: %s: %s", user,
                       refusal_reason(changed.outcome, -1).c_str(), changed.error.message.c_str());
            return {Attempt::kDone, PAM_AUTHINFO_UNAVAIL};
        case ChangeOutcome::kStoreFailed:
            pam_syslog(pamh, LOG_ERR, "password change for %s: %s", user,
                       changed.error.message.c_str());
            return {Attempt::kDone, PAM_AUTHTOK_ERR};
    }
    return {Attempt::kDone, PAM_AUTHTOK_ERR};
}

// One try: the new password (asked for, or from an earlier module) through
// the flow.
AttemptResult try_password(pam_handle_t *pamh, int flags, const ModuleOptions &options,
                           const char *user, const store::ChangeOptions &change, bool quiet) {
    // Asked before the store is locked: a person at the prompt must not hold
    // up other changes.
    const char *password = nullptr;
    const int result = pam_get_authtok(pamh, PAM_AUTHTOK, &password, nullptr);
    if (result == PAM_TRY_AGAIN) {
        // The retyped password differed; pam_get_authtok has told the user.
        pam_syslog(pamh, LOG_NOTICE, "password change for %s: the new passwords did not match",
                   user);
        return refused(PAM_AUTHTOK_ERR);
    }
    if (result != PAM_SUCCESS || password == nullptr) {
        const char *why = pam_strerror(pamh, result);
        debug_log(pamh, options, "user %s: no new password (%s)", user, why);
        const int code = result != PAM_SUCCESS ? authtok_result(result) : PAM_AUTHTOK_ERR;
        return {Attempt::kDone, code};
    }
    const size_t length = std::strlen(password);
    if (length == 0 || length > store::kMaxPasswordLength) {
        show_error(pamh, flags,
                   module_text(length == 0 ? ModuleText::kNoPassword : ModuleText::kTooLong));
        return refused(PAM_AUTHTOK_ERR);
    }
    const store::ChangeResult changed =
        store::change_password(options.store, user, password, options.form, change);
    return report(pamh, flags, options, user, changed, quiet);
}

int update_password(pam_handle_t *pamh, int flags, const ModuleOptions &options) {
    if (!store_configured(pamh, options)) return PAM_SERVICE_ERR;
    const char *user = nullptr;
    const int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return result;
    if (!store::valid_user_name(user)) {
        pam_syslog(pamh, LOG_ERR, "user name %s cannot be kept in the account store", user);
        return PAM_USER_UNKNOWN;
    }
    // The saving line after a check_only line: the user has been told.
    const bool quiet = !options.check_only && checked_earlier(pamh);
    // The library's checks read the settings themselves: values of an
    // untrusted directory cannot be left out of them, so no change is made.
    const PolicyUse policy = policy_use(pamh, flags, options, user, Line::kPassword, quiet);
    if (policy == PolicyUse::kRefuse) return PAM_AUTHINFO_UNAVAIL;
    if (policy == PolicyUse::kIgnore) {
        show_error(pamh, flags, module_text(ModuleText::kNoPolicy));
        return PAM_AUTHINFO_UNAVAIL;
    }
    // A list that cannot be used stops the change before a password is asked.
    Blocklist blocklist;
    if (!open_blocklist(pamh, options, user, blocklist)) return PAM_AUTHINFO_UNAVAIL;

    // Root setting a password (passwd run by root) is told what the policy
    // found and may go ahead, unless enforce_for_root. A change that login or
    // sshd asks for because the password has expired runs as root as well and
    // is held to the policy all the same.
    store::ChangeOptions change;
    change.waive_findings = ::getuid() == 0 && !options.enforce_for_root &&
                            (static_cast<unsigned>(flags) & PAM_CHANGE_EXPIRED_AUTHTOK) == 0;
    change.check_only = options.check_only;
    change.iterations = options.iterations;
    change.blocklist = blocklist.get();
    // In host mode the system's module keeps the password: the store keeps
    // its history. The entry records the uid, so that a later user of the
    // same name starts afresh.
    change.keep_password = options.store_mode;
    const SystemAccount system = look_up_account(user);
    if (system.in_passwd) change.uid = system.uid;
    if (options.store_mode && !system.in_passwd) {
        pam_syslog(pamh, LOG_ERR, "password change for %s: not in the passwd database", user);
        return PAM_USER_UNKNOWN;
    }

    // Only a line that asks for the password itself may ask again.
    const void *given = nullptr;
    const bool was_given = pam_get_item(pamh, PAM_AUTHTOK, &given) == PAM_SUCCESS && given;
    const bool asks = !options.use_authtok && !was_given;
    const int attempts = asks ? options.retry : 1;
    int code = PAM_AUTHTOK_ERR;
    for (int attempt = 1; attempt <= attempts; ++attempt) {
        const AttemptResult tried = try_password(pamh, flags, options, user, change, quiet);
        code = tried.code;
        if (tried.attempt == Attempt::kDone) return code;
        // Forget the refused password, so that the next try asks again and
        // no later module takes it.
        pam_set_item(pamh, PAM_AUTHTOK, nullptr);
    }
    return code;
}

}  // namespace
}  // namespace pwd_policy::pam

PAM_PWD_POLICY_ENTRY int pam_sm_chauthtok(pam_handle_t *pamh, int flags, int argc,
                                          const char **argv) {
    // A line the module cannot read fails in both passes.
    return pwd_policy::pam::with_options(
        pamh, argc, argv, [&](const pwd_policy::pam::ModuleOptions &options) {
            // The preliminary pass has nothing to check: the new password is
            // not known yet, and the store is read only once it is.
            if ((flags & PAM_PRELIM_CHECK) != 0) return PAM_SUCCESS;
            if ((flags & PAM_UPDATE_AUTHTOK) == 0) return PAM_SERVICE_ERR;
            return pwd_policy::pam::update_password(pamh, flags, options);
        });
}
