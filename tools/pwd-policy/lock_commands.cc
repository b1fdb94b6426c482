// SPDX-License-Identifier: Apache-2.0
// lock, unlock, delete and expire: an account store entry shut, opened
// again, removed with its history (after userdel, so that a later user of the
// same name starts afresh), or held to a change at the next login.
#include <cstdio>

#include "commands.h"
#include "pwd_policy_store/file.h"
#include "pwd_policy_store/flows.h"
#include "store_arguments.h"
#include "tool.h"

namespace pwd_policy::tool {
namespace {

namespace store = pwd_policy::store;

enum class Change { kLock, kUnlock, kDelete, kExpire };

int change_entry(const char *command, const Words &words, Change change) {
    std::string user;
    std::string store_path;
    if (!user_and_store(command, words, user, store_path)) return kExitUsage;
    store::StoreError error;
    auto accounts =
        store::AccountStore::open(store_path, store::AccountStore::Access::kUpdate, false, error);
    if (!accounts) return store_refused(command, error);
    store::Account *account = store::valid_user_name(user) ? accounts->find(user) : nullptr;
    if (account == nullptr)
        return fail(command, "no user '" + user + "' in " + store_path, kExitRejected);
    const char *done = "";
    switch (change) {
        case Change::kLock:
            account->locked = true;
            done = "locked: no password is accepted until 'pwd-policy unlock'";
            break;
        case Change::kUnlock:
            account->locked = false;
            done = "unlocked";
            break;
        case Change::kDelete:
            accounts->remove(user);
            done = "deleted from the store, with its history";
            break;
        case Change::kExpire:
            account->pwd_time = store::kMustChangeTime;
            done = "must change the password at the next login";
            break;
    }
    if (!accounts->save(error)) return store_refused(command, error);
    std::printf("%s %s\n", user.c_str(), done);
    return kExitOk;
}

}  // namespace

int run_lock(const Words &words) {
    return change_entry("lock", words, Change::kLock);
}

int run_unlock(const Words &words) {
    return change_entry("unlock", words, Change::kUnlock);
}

int run_expire(const Words &words) {
    return change_entry("expire", words, Change::kExpire);
}

int run_delete(const Words &words) {
    return change_entry("delete", words, Change::kDelete);
}

}  // namespace pwd_policy::tool
