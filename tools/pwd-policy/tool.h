// SPDX-License-Identifier: Apache-2.0
// What every subcommand of the tool shares: exit codes, the parsed command
// line and the way errors are reported.
#ifndef PWD_POLICY_TOOL_TOOL_H
#define PWD_POLICY_TOOL_TOOL_H

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pwd_policy_store/forms.h"

namespace pwd_policy::tool {

// Exit codes of every subcommand.
enum ExitCode : int {
    kExitOk = 0,        // done, accepted, matched
    kExitRejected = 1,  // refused by the policy, a mismatch, a failed write or login
    kExitUsage = 2,     // bad usage, malformed input, a system error
    kExitExpired = 3,   // login: the password has passed its life cycle
};

// The words after the subcommand's name: options and operands.
struct Arguments {
    std::vector<std::string> operands;
    std::map<std::string, std::string> options;  // "--salt" -> "value"

    bool has(const std::string &option) const { return options.count(option) != 0; }
    const std::string *get(const std::string &option) const;
};

// One option a subcommand accepts: one that takes a value, or a switch.
struct OptionSpec {
    const char *name;         // "--salt"
    bool takes_value = true;  // false: a switch ("--no-upgrade"), held with ""
};

// Reads "--opt VALUE", "--opt=VALUE" and operands ("--" ends the options).
// An unknown option, a missing value or an option given twice is reported for
// command and gives no result.
std::optional<Arguments> parse_arguments(std::string_view command,
                                         const std::vector<std::string> &words,
                                         const std::vector<OptionSpec> &accepted);

// "pwd-policy COMMAND: message" on stderr, with a hint at --help for usage
// errors. Both return the exit code to leave with.
int usage_error(std::string_view command, const std::string &message);
int fail(std::string_view command, const std::string &message, int exit_code);

// Strict decimal numbers: an optional sign (for int32 only), digits, nothing
// else, inside the type's range.
std::optional<int> parse_int32(std::string_view text);
std::optional<int> parse_non_negative(std::string_view text, int max);

// Library texts of check results as lines (shared with the PAM module).
using pwd_policy::store::plain_line;
using pwd_policy::store::result_text;

// Prints the text of a composite check result and gives its exit code: 0 for
// a pass or the weak warning, 1 for a rejection, 2 for an argument error.
int print_check_result(int result);

}  // namespace pwd_policy::tool

#endif
