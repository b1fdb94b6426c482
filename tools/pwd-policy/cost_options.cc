// SPDX-License-Identifier: Apache-2.0
#include "cost_options.h"

#include <climits>
#include <string>

namespace pwd_policy::tool {

namespace store = pwd_policy::store;

// Turns the text of --iterations and --form into values for the store, with a default when an
// option is absent. A bad value is reported here as a usage error and gives an empty result, so
// the caller only has to leave.
std::optional<int> iterations_option(std::string_view command, const Arguments &args,
                                     std::optional<int> fallback) {
    const std::string *text = args.get("--iterations");
    // The fallback is returned as it stands; the range check below applies only to a count given
    // on the command line.
    if (text == nullptr) return fallback.value_or(store::kDefaultIterations);
    const auto count = parse_non_negative(*text, INT_MAX);
    if (!count || !store::iterations_in_range(*count)) {
        // The wording depends on how far the text got: 999 is a number below the least count and
        // gets the range error, while 'abc' is called not a count.
        usage_error(
            command,
            "--iterations: " +
                (count ? store::iterations_range_error(*count) : "'" + *text + "' is not a count") +
                "; choose one from " + std::to_string(store::kMinIterations) + " to " +
                std::to_string(store::kMaxIterations) + " ('pwd-policy calibrate' measures one)");
        return std::nullopt;
    }
    return *count;
}

std::optional<store::Form> form_option(std::string_view command, const Arguments &args) {
    const std::string *name = args.get("--form");
    if (name == nullptr) return store::Form::kSha256;
    const store::FormRow *chosen = store::form_by_name(*name);
    if (chosen == nullptr) {
        usage_error(command, "--form is sha256, secret or aes, not '" + *name + "'");
        return std::nullopt;
    }
    return chosen->form;
}

}  // namespace pwd_policy::tool
