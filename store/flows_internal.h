// SPDX-License-Identifier: Apache-2.0
// What the flows of flows.h share inside the store library: not installed.
#ifndef PWD_POLICY_STORE_FLOWS_INTERNAL_H
#define PWD_POLICY_STORE_FLOWS_INTERNAL_H

#include <string>
#include <string_view>

#include "pwd_policy_store/flows.h"

namespace pwd_policy::store {

// A count outside kMinIterations..kMaxIterations, as the flows refuse it.
inline StoreError count_refused(int count) {
    return {StoreFault::kSystem, iterations_range_error(count)};
}

// An entry made for another uid than the account's of now (uid -1: not
// known), which a deleted user of the same name left.
inline bool entry_is_stale(const Account &account, int64_t uid) {
    return uid >= 0 && account.uid >= 0 && account.uid != uid;
}

// The upgrade hand-off of a login (upgrade_flow.cc): stores user's password
// again in upgrade's form and count with a fresh salt; password has just
// matched verified (its form, count and text). Under the exclusive lock, and
// only while the store still holds that text: a change that another process
// made meanwhile stands. What was done goes into result's upgrade fields.
void rewrite_password(const std::string &store_path, std::string_view user, const char *password,
                      const Account &verified, const Upgrade &upgrade, AuthResult &result);

}  // namespace pwd_policy::store

#endif
