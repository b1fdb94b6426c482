// SPDX-License-Identifier: Apache-2.0
#include "cost_options.h"

namespace pwd_policy::tool {

namespace store = pwd_policy::store;

// Both values were checked by parse_arguments through the front ends' table.
std::optional<int> iterations_option(std::string_view command, const Arguments &args,
                                     std::optional<int> fallback) {
    (void)command;
    if (!args.values.iterations_given) return fallback.value_or(store::kDefaultIterations);
    return args.values.iterations;
}

std::optional<store::Form> form_option(std::string_view command, const Arguments &args) {
    (void)command;
    return args.values.form;
}

}  // namespace pwd_policy::tool
