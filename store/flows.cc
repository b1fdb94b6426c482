// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/flows.h"

#include <openssl/crypto.h>

#include <cstring>
#include <ctime>

#include "ct_equal.h"
#include "pwd_policy.h"
#include "pwd_policy_store/history.h"
#include "wiped_buffer.h"

namespace pwd_policy::store {
namespace {

ChangeOutcome store_outcome(const StoreError &error) {
    return error.fault == StoreFault::kUntrusted ? ChangeOutcome::kStoreUntrusted
                                                 : ChangeOutcome::kStoreFailed;
}

bool same_as_current(const Account &account, const char *password) {
    if (account.password.empty()) return false;  // the system keeps the password
    const FormInfo &info = form_info(account.form);
    if (info.crypt_type < 0)
        return verify_password_at(account.form, password, account.password.c_str(),
                                  account.iterations);
    return pwd_policy_chk_pwd_is_equal_to_curr(account.password.c_str(), info.crypt_type, password,
                                               PWD_CRYPT_CLEAR) == 1;
}

// A history text: no clear password, yet the repeat check's key to one.
using HistoryText = detail::WipedBuffer<PWD_POLICY_SHA256_TEXT_SIZE>;

StoreError count_refused(int count) {
    return {StoreFault::kSystem, iterations_range_error(count)};
}

// Stores user's password again in upgrade's form and count with a fresh
// salt; password has just matched verified (its form, count and text). Under
// the exclusive lock, and only while the store still holds that text: a
// change that another process made meanwhile stands.
void rewrite_password(const std::string &store_path, std::string_view user, const char *password,
                      const Account &verified, const Upgrade &upgrade, AuthResult &result) {
    auto store =
        AccountStore::open(store_path, AccountStore::Access::kUpdate, false, result.upgrade_error);
    if (!store) return;
    Account *account = store->find(user);
    if (account == nullptr || account->form != verified.form ||
        account->iterations != verified.iterations ||
        !detail::ct_equal(account->password, verified.password))
        return;
    SecretString stored;
    switch (encode_password(upgrade.form, password, stored, upgrade.iterations)) {
        case EncodeResult::kOk:
            break;
        case EncodeResult::kNoRandomness:
            result.upgrade_error = {StoreFault::kSystem, "no randomness for a fresh salt"};
            return;
        case EncodeResult::kFailed:
            result.upgrade_error = {
                StoreFault::kSystem,
                "the library could not make the " + std::string(form_name(upgrade.form)) + " form"};
            return;
    }
    account->form = upgrade.form;
    account->iterations = upgrade.form == Form::kSha256 ? upgrade.iterations : kStoreIterations;
    account->password.wipe();
    account->password.reserve(stored.size());
    account->password.assign(stored);
    if (!store->save(result.upgrade_error)) return;
    result.upgraded = true;
    result.upgraded_form = upgrade.form;
    result.upgraded_iterations = upgrade.form == Form::kSha256 ? upgrade.iterations : 0;
}

bool entry_is_stale(const Account &account, int64_t uid) {
    return uid >= 0 && account.uid >= 0 && account.uid != uid;
}

// An entry made for another uid, started afresh for the account of now: a
// new history salt is drawn by the caller's path for new users, so the old
// one goes with the history it keyed.
void restart_entry(Account &account) {
    account.password.wipe();
    account.form = Form::kSha256;
    account.iterations = kStoreIterations;
    account.history.clear();
    account.history_depth = 0;
    account.history_salt.clear();
    account.locked = false;
    account.listed_at_login = false;
    account.uid = -1;
}

// A store kept beside the system's password holds no password text: one
// left from before is dropped when the store is next saved.
void drop_password_texts(AccountStore &store) {
    for (const Account &entry : store.accounts()) {
        Account *held = store.find(entry.name);
        held->password.wipe();
        held->iterations = kStoreIterations;
    }
}

}  // namespace

ChangeResult change_password(const std::string &store_path, std::string_view user,
                             const char *password, Form form, const ChangeOptions &options) {
    ChangeResult result;
    if (!valid_user_name(user) || !form_info(form).in_store) {
        result.error = {StoreFault::kSystem,
                        "user name or form cannot be kept in the account store"};
        return result;
    }
    if (!iterations_in_range(options.iterations)) {
        result.error = count_refused(options.iterations);
        return result;
    }
    // A check alone changes nothing: readers may go on beside it.
    const auto access =
        options.check_only ? AccountStore::Access::kRead : AccountStore::Access::kUpdate;
    auto store = AccountStore::open(store_path, access, true, result.error);
    if (!store) {
        result.outcome = store_outcome(result.error);
        return result;
    }
    // Every library call that derives holds its own count (the user's, the
    // history's, the new password's); the host's comes back after each.
    // Stops the change at a finding, or notes it when findings are waived.
    const auto stops_at = [&](ChangeOutcome outcome, int library_result) {
        if (options.waive_findings) {
            result.waived.push_back({outcome, library_result});
            return false;
        }
        result.outcome = outcome;
        result.library_result = library_result;
        return true;
    };

    const std::string name(user);
    const int verdict = pwd_policy_chk_pwd_safety_with_username(
        name.c_str(), password, static_cast<int>(std::strlen(password)));
    result.check_result = verdict;
    if (verdict != PWD_POLICY_RESULT_OK && verdict != PWD_POLICY_RESULT_WEAK &&
        stops_at(ChangeOutcome::kRejectedByPolicy, verdict))
        return result;
    // After the composite check, so that every library result and text stays
    // as it is; before the comparison with the current password, so that a
    // listed password is named as such even when it is the current one.
    if (options.blocklist != nullptr &&
        pwd_blocklist_contains(options.blocklist, password, std::strlen(password)) == 1 &&
        stops_at(ChangeOutcome::kListed, -1))
        return result;

    Account *account = store->find(user);
    // The entry of a deleted user of the same name is none of this user's.
    const bool stale = account != nullptr && entry_is_stale(*account, options.uid);
    if (stale && !options.check_only) restart_entry(*account);
    if (stale && options.check_only) account = nullptr;
    const bool created = account == nullptr || stale;
    if (created && options.check_only) {
        // A new user has no current password and no history to compare.
        result.outcome = ChangeOutcome::kCreated;
        return result;
    }
    if (created) {
        std::string salt;
        if (!new_history_salt(salt)) {
            result.outcome = ChangeOutcome::kNoRandomness;
            return result;
        }
        if (!stale) account = &store->add(user);
        account->history_salt = salt;
    } else if (same_as_current(*account, password) && stops_at(ChangeOutcome::kSameAsCurrent, -1)) {
        return result;
    }

    // A history is made at the configured count and keeps it; while it is
    // empty there is no entry that a new count would make miss.
    if (account->history.empty()) account->history_iterations = options.iterations;
    if (options.uid >= 0) account->uid = options.uid;
    account->listed_at_login = false;  // a new password: the finding is gone

    PasswordRecord record;
    if (!record.load(*account)) {
        result.outcome = ChangeOutcome::kNoMemory;
        return result;
    }
    HistoryText history;
    if (!history_text(*account, password, history.data())) {
        result.outcome = ChangeOutcome::kEncodeFailed;
        return result;
    }
    if (pwd_policy_chk_pwd_is_repeat_pwd(record.get(), history.data()) == 1 &&
        stops_at(ChangeOutcome::kRepeated, PWD_POLICY_RESULT_REPEATED))
        return result;
    if (options.check_only) {
        result.outcome = ChangeOutcome::kChanged;
        return result;
    }
    // 0 is no failure here: with the no-repeat rule off nothing is kept.
    pwd_policy_record_repeat_pwd(record.get(), history.data());

    if (options.keep_password) {
        SecretString stored;
        switch (encode_password(form, password, stored, options.iterations)) {
            case EncodeResult::kOk:
                break;
            case EncodeResult::kNoRandomness:
                result.outcome = ChangeOutcome::kNoRandomness;
                return result;
            case EncodeResult::kFailed:
                result.outcome = ChangeOutcome::kEncodeFailed;
                return result;
        }
        account->form = form;
        account->iterations = form == Form::kSha256 ? options.iterations : kStoreIterations;
        account->password.wipe();
        account->password.reserve(stored.size());
        account->password.assign(stored);
    } else {
        drop_password_texts(*store);
    }
    account->pwd_time = static_cast<int64_t>(std::time(nullptr));
    record.store_into(*account);
    if (!store->save(result.error)) {
        result.outcome = store_outcome(result.error);
        return result;
    }
    result.outcome = created ? ChangeOutcome::kCreated : ChangeOutcome::kChanged;
    return result;
}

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
