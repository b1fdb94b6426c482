// SPDX-License-Identifier: Apache-2.0
// lock, unlock and delete: an account store entry shut, opened again, or
// removed with its history (after userdel, so that a later user of the same
// name starts afresh).
#include <cstdio>

#include "commands.h"
#include "pwd_policy_store/file.h"
#include "tool.h"

namespace pwd_policy::tool {
namespace {

namespace store = pwd_policy::store;

enum class Change { kLock, kUnlock, kDelete };

int change_entry(const char *command, const Words &words, Change change) {
    const auto args = parse_arguments(command, words, {{"--store"}});
    if (!args) return kExitUsage;
    if (args->operands.size() != 1) {
        usage_error(command, "needs one USER");
        return kExitUsage;
    }
    const std::string *given = args->get("--store");
    if (given == nullptr || given->empty()) {
        usage_error(command, "needs --store FILE");
        return kExitUsage;
    }
    const std::string &user = args->operands[0];
    store::StoreError error;
    auto accounts =
        store::AccountStore::open(*given, store::AccountStore::Access::kUpdate, false, error);
    if (!accounts)
        return fail(command,
                    error.fault == store::StoreFault::kUntrusted
                        ? "refusing the account store: " + error.message
                        : error.message,
                    kExitUsage);
    store::Account *account = store::valid_user_name(user) ? accounts->find(user) : nullptr;
    if (account == nullptr)
        return fail(command, "no user '" + user + "' in " + *given, kExitRejected);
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
    }
    if (!accounts->save(error)) return fail(command, error.message, kExitUsage);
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

int run_delete(const Words &words) {
    return change_entry("delete", words, Change::kDelete);
}

}  // namespace pwd_policy::tool
