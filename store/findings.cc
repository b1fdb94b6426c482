// SPDX-License-Identifier: Apache-2.0
// A login's blocklist finding, kept in the user's entry of the store.
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/flows.h"

namespace pwd_policy::store {

bool mark_listed_at_login(const std::string &store_path, std::string_view user, int64_t uid,
                          bool listed, StoreError &error) {
    error = {};
    if (!valid_user_name(user)) return false;
    auto store = AccountStore::open(store_path, AccountStore::Access::kUpdate, true, error);
    if (!store) return false;
    Account *account = store->find(user);
    if (account == nullptr || (uid >= 0 && account->uid >= 0 && account->uid != uid)) return false;
    if (account->listed_at_login == listed) return true;
    account->listed_at_login = listed;
    return store->save(error);
}

}  // namespace pwd_policy::store
