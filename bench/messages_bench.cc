// SPDX-License-Identifier: Apache-2.0
// User texts of every family, against their diagnostics' gates. Counted from
// the formatters (G: a diagnostic's gate; M: minimum size, read only for the
// texts of result 3, which show it):
//   pwd_policy_format_proc_string, family result: G, then the result
//     formatter's own line G (and M for result 3)
//   families notice and error: G (and M for result 3); family none: G
//   pwd_policy_format_result_string: G (and M for result 3)
//   pwd_policy_print_result_info: G (and M for result 3), then the
//     user-access line, which the program's log sink takes without formatting
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

#include "bare_work.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

constexpr Limits kMessageTarget{1.25, 0};

struct FamilyCase {
    const char *family;
    int proc_type;
    int gates;
};

constexpr FamilyCase kFamilies[] = {
    {"result", PWD_POLICY_PROC_RESULT, 2},
    {"notice", PWD_POLICY_PROC_NOTICE, 1},
    {"error", PWD_POLICY_PROC_ERROR, 1},
    {"none", PWD_POLICY_PROC_NONE, 1},
};

// Result 2 has a plain text in every family; result 3 shows the minimum size.
constexpr int kResults[] = {PWD_POLICY_RESULT_TOO_SIMPLE, PWD_POLICY_RESULT_TOO_SMALL};

int bare_message_reads(int gates, int result, bool has_text) {
    int sum = bare_debug_gates(gates);
    if (has_text && result == PWD_POLICY_RESULT_TOO_SMALL)
        sum += bare_settings_read(PWD_POLICY_ENV_PWD_MIN_SIZE);
    return sum;
}

void format_proc_string(benchmark::State &state, FamilyCase family, int result) {
    const bool has_text = family.proc_type != PWD_POLICY_PROC_NONE;
    measure_paired(
        state, kMessageTarget,
        [&] {
            char text[256];
            const int written = pwd_policy_format_proc_string(result, family.proc_type, text,
                                                              static_cast<int>(sizeof text));
            if (written != 1) std::abort();
            return written + text[0];
        },
        [&] { return bare_message_reads(family.gates, result, has_text); });
}

void format_result_string(benchmark::State &state, int result) {
    measure_paired(
        state, kMessageTarget,
        [&] {
            char text[256];
            const int written =
                pwd_policy_format_result_string(result, text, static_cast<int>(sizeof text));
            if (written != 1) std::abort();
            return written + text[0];
        },
        [&] { return bare_message_reads(1, result, true); });
}

void print_result_info(benchmark::State &state, int result) {
    measure_paired(
        state, kMessageTarget,
        [&] {
            pwd_policy_print_result_info(result);
            return result;
        },
        [&] { return bare_message_reads(1, result, true); });
}

const bool kRegistered = [] {
    for (const int result : kResults) {
        const std::string suffix = "/result:" + std::to_string(result);
        for (const FamilyCase &family : kFamilies) {
            benchmark::RegisterBenchmark(
                ("messages/pwd_policy_format_proc_string/" + std::string(family.family) + suffix)
                    .c_str(),
                format_proc_string, family, result)
                ->UseManualTime();
        }
        benchmark::RegisterBenchmark(("messages/pwd_policy_format_result_string" + suffix).c_str(),
                                     format_result_string, result)
            ->UseManualTime();
        benchmark::RegisterBenchmark(("messages/pwd_policy_print_result_info" + suffix).c_str(),
                                     print_result_info, result)
            ->UseManualTime();
    }
    return true;
}();

}  // namespace
}  // namespace pwd_policy_bench
