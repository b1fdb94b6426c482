// SPDX-License-Identifier: Apache-2.0
// The login of flows.h: verification at an even cost, the blocklist check of
// a correct password, the life cycle, and the upgrade hand-off.
#include <cstring>
#include <ctime>

#include "flows_internal.h"
#include "pwd_policy.h"

namespace pwd_policy::store {

AuthResult authenticate(const std::string &store_path, std::string_view user, const char *password,
                        const AuthOptions &options) {
    AuthResult result;
    if (!iterations_in_range(options.iterations)) {
        result.error = count_refused(options.iterations);
        return result;
    }
    auto store = AccountStore::open(store_path, AccountStore::Access::kRead,
                                    options.missing_store_is_empty, result.error);
    if (!store) {
        result.verdict = result.error.fault == StoreFault::kUntrusted ? Verdict::kStoreUntrusted
                                                                      : Verdict::kStoreFailed;
        return result;
    }
    const Account *account = valid_user_name(user) ? store->find(user) : nullptr;
    if (account != nullptr && entry_is_stale(*account, options.uid)) {
        result.stale_entry = true;
        account = nullptr;
    }
    // An entry without a password text (the system keeps the password) has
    // none to match: it fails like a wrong password, at the same cost.
    if (account != nullptr && account->password.empty()) {
        verify_password_at(Form::kSha256, password, kNoUserText, options.iterations);
        result.verdict = Verdict::kWrongPassword;
        return result;
    }
    // Each failure costs the SHA-256 work of one verification at the
    // configured count: the missing user's and the other forms' in place of
    // the SHA-256 form's own.
    if (account == nullptr || account->form != Form::kSha256)
        verify_password_at(Form::kSha256, password, kNoUserText, options.iterations);
    if (account == nullptr) {
        result.verdict = Verdict::kUnknownUser;
        return result;
    }
    result.form = account->form;
    result.iterations = account->iterations;
    if (!verify_password_at(account->form, password, account->password.c_str(),
                            account->iterations)) {
        // A text at a lower count is made up to the configured one: the
        // derivation's cost is linear in the count.
        if (account->form == Form::kSha256 && account->iterations < options.iterations)
            verify_password_at(Form::kSha256, password, kNoUserText,
                               options.iterations - account->iterations);
        result.verdict = Verdict::kWrongPassword;
        result.locked = options.locked_by_system || account->locked;
        return result;
    }
    // A locked account is refused after the same work, whatever the password.
    if (options.locked_by_system || account->locked) {
        result.verdict = Verdict::kWrongPassword;
        result.locked = true;
        return result;
    }
    const bool listed =
        options.blocklist != nullptr &&
        pwd_blocklist_contains(options.blocklist, password, std::strlen(password)) == 1;
    result.verdict = listed ? Verdict::kCompromised : Verdict::kAccepted;
    result.life_cycle = life_cycle_of(account->pwd_time);
    if (!options.upgrade) return result;

    const Upgrade upgrade = upgrade_for(
        *account, {options.upgrade_form, options.iterations, options.upgrade_reversible});
    result.upgrade = upgrade.reason;
    if (upgrade.reason == UpgradeReason::kNone) return result;
    // The shared lock cannot become the exclusive one in place: it is given
    // up, and the rewrite checks that the text is still the one verified.
    Account verified;
    verified.form = account->form;
    verified.iterations = account->iterations;
    verified.password.reserve(account->password.size());
    verified.password.assign(account->password);
    store.reset();
    rewrite_password(store_path, user, password, verified, upgrade, result);
    return result;
}

LifeCycle life_cycle_of(int64_t pwd_time) {
    // The life-cycle checks read only pwd_time: a record without history.
    pwd_pri_info info{};
    info.pwd_info_lst.next = &info.pwd_info_lst;
    info.pwd_info_lst.prev = &info.pwd_info_lst;
    info.pwd_time.tv_sec = static_cast<time_t>(pwd_time);
    LifeCycle life;
    life.pwd_time = pwd_time;
    if (pwd_time == kMustChangeTime) {
        life.must_change = true;
        life.result = PWD_POLICY_RESULT_PAST_LIFE_CYCLE;
        return life;
    }
    life.result = pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(&info);
    life.days_left = pwd_policy_get_pwd_past_expire_days(&info);
    return life;
}

}  // namespace pwd_policy::store
