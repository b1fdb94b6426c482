// SPDX-License-Identifier: Apache-2.0
// The password change of flows.h.
#include <cstring>
#include <ctime>

#include "flows_internal.h"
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
    const FormRow &info = form_row(account.form);
    if (info.crypt_type < 0)
        return verify_password_at(account.form, password, account.password.c_str(),
                                  account.iterations);
    return pwd_policy_chk_pwd_is_equal_to_curr(account.password.c_str(), info.crypt_type, password,
                                               PWD_CRYPT_CLEAR) == 1;
}

// A history text: no clear password, yet the repeat check's key to one.
using HistoryText = detail::WipedBuffer<PWD_POLICY_SHA256_TEXT_SIZE>;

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
    if (!valid_user_name(user) || !form_row(form).in_store) {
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

}  // namespace pwd_policy::store
