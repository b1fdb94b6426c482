// pam_sm_chauthtok: a new password goes through the policy (the composite
// check with the user name, the comparison with the current password, the
// repeat check) and, once accepted, into the account store with its history
// and the time it was set.
#include <security/pam_ext.h>
#include <security/pam_modules.h>
#include <syslog.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <string>

#include "account_history.h"
#include "account_store.h"
#include "module_entry.h"
#include "module_log.h"
#include "module_messages.h"
#include "module_options.h"
#include "pwd_policy.h"
#include "stored_password.h"

namespace pam_pwd_policy {
namespace {

using pwd_policy_store::Account;
using pwd_policy_store::AccountStore;
using pwd_policy_store::encode_password;
using pwd_policy_store::kMaxPasswordLength;
using pwd_policy_store::PasswordRecord;
using pwd_policy_store::same_as_current;
using pwd_policy_store::StoreIterations;

// One change in the update phase and the rule its refusals follow.
struct Change {
    pam_handle_t *pamh;
    int flags;
    const ModuleOptions &options;
    const char *user;
    // Root setting a password (passwd run by root) is told what the policy
    // found and may go ahead, unless enforce_for_root. A change that login or
    // sshd asks for because the password has expired runs as root as well and
    // is held to the policy all the same.
    bool refusals_hold = ::getuid() != 0 || options.enforce_for_root ||
                         (static_cast<unsigned>(flags) & PAM_CHANGE_EXPIRED_AUTHTOK) != 0;

    // Shows a finding of the policy; true when the change stops here.
    // library_result is the check result behind the text, -1 for a finding
    // the library has no result for.
    bool stops_at(int library_result, const std::string &text) const {
        show_error(pamh, flags, text);
        if (!refusals_hold) {
            debug_log(pamh, options, "user %s: policy finding %d waived for root", user,
                      library_result);
            return false;
        }
        if (library_result >= 0) pwd_policy_print_result_info(library_result);
        debug_log(pamh, options, "user %s: new password refused (%d)", user, library_result);
        return true;
    }
};

int update_password(pam_handle_t *pamh, int flags, const ModuleOptions &options) {
    if (!store_configured(pamh, options)) return PAM_SERVICE_ERR;
    const char *user = nullptr;
    int result = get_user_name(pamh, &user);
    if (result != PAM_SUCCESS) return result;
    if (!pwd_policy_store::valid_user_name(user)) {
        pam_syslog(pamh, LOG_ERR, "user name %s cannot be kept in the account store", user);
        return PAM_USER_UNKNOWN;
    }

    // Asked before the store is locked: a person at the prompt must not hold
    // up other changes.
    const char *password = nullptr;
    result = pam_get_authtok(pamh, PAM_AUTHTOK, &password, nullptr);
    if (result != PAM_SUCCESS || password == nullptr) {
        debug_log(pamh, options, "user %s: no new password (%s)", user, pam_strerror(pamh, result));
        return result != PAM_SUCCESS ? authtok_result(result) : PAM_AUTHTOK_ERR;
    }
    const size_t length = std::strlen(password);
    if (length == 0 || length > kMaxPasswordLength) {
        show_error(pamh, flags,
                   module_text(length == 0 ? ModuleText::kNoPassword : ModuleText::kTooLong));
        return PAM_AUTHTOK_ERR;
    }

    const Change change{pamh, flags, options, user};
    const int verdict =
        pwd_policy_chk_pwd_safety_with_username(user, password, static_cast<int>(length));
    debug_log(pamh, options, "user %s: composite check %d", user, verdict);
    if (verdict == PWD_POLICY_RESULT_WEAK) {
        show_info(pamh, flags, result_text(verdict));
    } else if (verdict != PWD_POLICY_RESULT_OK && change.stops_at(verdict, result_text(verdict))) {
        return PAM_AUTHTOK_ERR;
    }

    std::string error;
    auto store = AccountStore::open(options.store, AccountStore::Access::kUpdate, true, error);
    if (!store) {
        pam_syslog(pamh, LOG_ERR, "%s", error.c_str());
        return PAM_AUTHTOK_ERR;
    }
    const StoreIterations iterations;

    Account *account = store->find(user);
    if (account != nullptr) {
        if (same_as_current(*account, password) &&
            change.stops_at(-1, module_text(ModuleText::kSameAsCurrent)))
            return PAM_AUTHTOK_ERR;
    } else {
        std::string salt;
        if (!pwd_policy_store::new_history_salt(salt)) {
            pam_syslog(pamh, LOG_ERR, "no randomness for a new history salt");
            return PAM_AUTHTOK_ERR;
        }
        account = &store->add(user);
        account->history_salt = salt;
        debug_log(pamh, options, "user %s: new in the store", user);
    }

    PasswordRecord record;
    if (!record.load(*account)) return PAM_BUF_ERR;
    char history[PWD_POLICY_SHA256_TEXT_SIZE] = {};
    if (!pwd_policy_store::history_text(*account, password, history)) {
        pam_syslog(pamh, LOG_ERR, "the library could not make a history text");
        return PAM_AUTHTOK_ERR;
    }
    if (pwd_policy_chk_pwd_is_repeat_pwd(record.get(), history) == 1 &&
        change.stops_at(PWD_POLICY_RESULT_REPEATED, result_text(PWD_POLICY_RESULT_REPEATED)))
        return PAM_AUTHTOK_ERR;
    // 0 is no failure here: with the no-repeat rule off nothing is kept.
    pwd_policy_record_repeat_pwd(record.get(), history);

    std::string stored;
    if (!encode_password(options.form, password, stored)) {
        pam_syslog(pamh, LOG_ERR, "the library could not make the %s form",
                   std::string(pwd_policy_store::form_name(options.form)).c_str());
        return PAM_AUTHTOK_ERR;
    }
    account->form = options.form;
    account->password = stored;
    account->pwd_time = static_cast<int64_t>(std::time(nullptr));
    record.store_into(*account);
    if (!store->save(error)) {
        pam_syslog(pamh, LOG_ERR, "%s", error.c_str());
        return PAM_AUTHTOK_ERR;
    }
    pam_syslog(pamh, LOG_NOTICE, "password changed for %s", user);
    return PAM_SUCCESS;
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
