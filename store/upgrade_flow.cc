// SPDX-License-Identifier: Apache-2.0
// The upgrade hand-off of a login: after the right password, the weaker
// stored form is rewritten under the store's exclusive lock.
#include <string>

#include "ct_equal.h"
#include "flows_internal.h"

namespace pwd_policy::store {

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

}  // namespace pwd_policy::store
