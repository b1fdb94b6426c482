// SPDX-License-Identifier: Apache-2.0
// calibrate: the PBKDF2 count whose derivation costs a given time here.
#include <cstdio>

#include "commands.h"
#include "pwd_policy_store/cost.h"
#include "tool.h"

namespace pwd_policy::tool {

namespace store = pwd_policy::store;

// Turns a time budget in milliseconds into an iteration count by asking the store to calibrate,
// then measures that count once more to report what it costs. The count goes alone to standard
// output and the remarks go to standard error, so a script can capture the number directly.
int run_calibrate(const Words &words) {
    constexpr const char *kCommand = "calibrate";
    constexpr int kMaxMilliseconds = 60000;
    const auto args = parse_arguments(kCommand, words, {{"--ms"}});
    if (!args) return kExitUsage;
    if (!args->operands.empty()) return usage_error(kCommand, "takes no operands");
    int target = 100;
    if (const std::string *text = args->get("--ms")) {
        const auto ms = parse_non_negative(*text, kMaxMilliseconds);
        // The parse admits 0, so 0 is refused here; an empty result covers the other bad texts.
        if (!ms || *ms == 0)
            return usage_error(kCommand, "--ms takes milliseconds from 1 to " +
                                             std::to_string(kMaxMilliseconds) + ", not '" + *text +
                                             "'");
        target = *ms;
    }
    const int count = store::calibrate_iterations(target);
    const double cost = store::sha256_cost_ms(count);
    std::printf("%d\n", count);
    // A count at either limit with its cost on the wrong side of the target means the target is
    // out of reach: with --ms 1 and a least count costing 1.5 ms, this branch reports it.
    if (count == store::kMinIterations && cost > target)
        std::fprintf(stderr, "pwd-policy calibrate: the least count, %d, already costs %.1f ms\n",
                     count, cost);
    else if (count == store::kMaxIterations && cost < target)
        std::fprintf(stderr, "pwd-policy calibrate: the greatest count, %d, costs only %.1f ms\n",
                     count, cost);
    else
        std::fprintf(stderr, "pwd-policy calibrate: %d iterations cost %.1f ms here\n", count,
                     cost);
    return kExitOk;
}

}  // namespace pwd_policy::tool
