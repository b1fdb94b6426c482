// SPDX-License-Identifier: Apache-2.0
// The options of passwd, login and users that set the cost of new passwords
// and what a login upgrades: --iterations, --form, --no-upgrade and
// --upgrade-reversible.
#ifndef PWD_POLICY_TOOL_COST_OPTIONS_H
#define PWD_POLICY_TOOL_COST_OPTIONS_H

#include <optional>
#include <string_view>

#include "pwd_policy_store/flows.h"
#include "tool.h"

namespace pwd_policy::tool {

// --iterations N: the count of new sha256 passwords (without the option:
// fallback when given, else 100000). parse_arguments has refused a count
// outside 1000..10000000 or not a number, so both give a value.
std::optional<int> iterations_option(std::string_view command, const Arguments &args,
                                     std::optional<int> fallback = std::nullopt);

// --form F: sha256 (default), secret or aes.
std::optional<pwd_policy::store::Form> form_option(std::string_view command, const Arguments &args);

}  // namespace pwd_policy::tool

#endif
