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
#include "pwd_policy_store/frontend.h"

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
    // The same options read through the front ends' table: counts, forms and
    // paths already checked.
    pwd_policy::store::FrontendOptions values;

    bool has(const std::string &option) const { return options.count(option) != 0; }
    const std::string *get(const std::string &option) const;
};

// One option a subcommand accepts, by its long name ("--salt"). Whether it
// takes a value, and what value, is the option's row in the front ends'
// table (pwd_policy_store/frontend.h).
struct OptionSpec {
    const char *name;
};

// Reads "--opt VALUE", "--opt=VALUE", a short name ("-o FILE") and operands
// ("--" ends the options); a switch is held with "". An unknown option, a
// missing value, a value the option's row refuses or an option given twice
// is reported for command and gives no result.
std::optional<Arguments> parse_arguments(std::string_view command,
                                         const std::vector<std::string> &words,
                                         const std::vector<OptionSpec> &accepted);

// "pwd-policy COMMAND: message" on stderr, with a hint at --help for usage
// errors. Both return the exit code to leave with.
int usage_error(std::string_view command, const std::string &message);
int fail(std::string_view command, const std::string &message, int exit_code);

// Strict decimal numbers (util's parse_decimal): a sign for int32 only,
// digits, nothing else, inside the type's range.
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
