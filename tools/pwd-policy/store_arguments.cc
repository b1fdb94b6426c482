// SPDX-License-Identifier: Apache-2.0
#include "store_arguments.h"

#include "tool.h"

namespace pwd_policy::tool {

// Both outputs are assigned only after every check has passed, so on false the caller's strings
// are unchanged.
bool user_and_store(const char *command, const Words &words, std::string &user,
                    std::string &store_path) {
    const auto args = parse_arguments(command, words, {{"--store"}});
    if (!args) return false;
    if (args->operands.size() != 1) {
        usage_error(command, "needs one USER");
        return false;
    }
    // The null test must precede the empty test; the latter turns away an option given with an
    // empty value.
    const std::string *given = args->get("--store");
    if (given == nullptr || given->empty()) {
        usage_error(command, "needs --store FILE");
        return false;
    }
    user = args->operands[0];
    store_path = *given;
    return true;
}

// Only an untrusted store gets the prefix; other faults show their own message.
int store_refused(const char *command, const pwd_policy::store::StoreError &error) {
    return fail(command,
                error.fault == pwd_policy::store::StoreFault::kUntrusted
                    ? "refusing the account store: " + error.message
                    : error.message,
                kExitUsage);
}

}  // namespace pwd_policy::tool
