// SPDX-License-Identifier: Apache-2.0
// check: the composite policy check of a candidate password.
#include <cstdio>

#include "blocklist_commands.h"
#include "commands.h"
#include "password_input.h"
#include "pwd_policy.h"
#include "tool.h"
#include "trust_words.h"

namespace pwd_policy::tool {

int print_check_result(int result) {
    // The error family has the tool's wording for every verdict of the
    // composite check but the argument error, which only the result family
    // words. Every text is a refusal or a warning: standard error.
    std::string text = result_text(result, PWD_POLICY_PROC_ERROR);
    if (text.empty()) text = result_text(result, PWD_POLICY_PROC_RESULT);
    if (!text.empty()) std::fprintf(stderr, "%s\n", text.c_str());
    switch (result) {
        case PWD_POLICY_RESULT_OK:
        case PWD_POLICY_RESULT_WEAK:
            return kExitOk;
        case PWD_POLICY_RESULT_SAME_TO_USERNAME:
        case PWD_POLICY_RESULT_TOO_SIMPLE:
        case PWD_POLICY_RESULT_TOO_SMALL:
        case PWD_POLICY_RESULT_SIMILAR_TO_USERNAME:
            return kExitRejected;
        default:
            return kExitUsage;
    }
}

int run_check(const Words &words) {
    constexpr const char *kCommand = "check";
    const auto args = parse_arguments(kCommand, words, {{"--user"}, {"--blocklist"}});
    if (!args) return kExitUsage;
    if (!args->operands.empty()) return usage_error(kCommand, "takes no operands");
    const std::string *user = args->get("--user");
    if (user != nullptr && user->empty()) return usage_error(kCommand, "--user needs a name");
    // A configured list that cannot be used fails the check before any
    // password is asked for.
    BlocklistHandle blocklist;
    if (const std::string *path = args->get("--blocklist")) {
        std::string error;
        blocklist = open_trusted_blocklist(*path, error);
        if (!blocklist) return fail(kCommand, error, kExitUsage);
    }

    PasswordBuffer password;
    if (const int read = read_password_for(kCommand, PasswordKind::kCurrent, password); read != 0)
        return read;
    const int length = static_cast<int>(password.length());
    const int result = user != nullptr ? pwd_policy_chk_pwd_safety_with_username(
                                             user->c_str(), password.c_str(), length)
                                       : pwd_policy_chk_pwd_safety(password.c_str(), length);
    // The list is asked only once the library accepted the password, so that
    // every library result and text stays as it is.
    const bool accepted = result == PWD_POLICY_RESULT_OK || result == PWD_POLICY_RESULT_WEAK;
    const bool listed =
        accepted && blocklist &&
        pwd_blocklist_contains(blocklist.get(), password.c_str(), password.length()) == 1;
    password.clear();
    const int exit_code = print_check_result(result);
    if (!listed) return exit_code;
    std::fprintf(stderr, "%s\n", pwd_policy::blocklist::kListedPasswordText);
    return kExitRejected;
}

}  // namespace pwd_policy::tool
