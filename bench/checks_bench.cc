// SPDX-License-Identifier: Apache-2.0
// Composite checks of an accepted password with diagnostics off, against the
// settings reads their path must make. Counted from the checks, in order
// (G: a diagnostic's gate, the API debug file; M: minimum size; S: strong
// flag; P: printable-character flag):
//   pwd_policy_chk_pwd_safety, 8 reads:
//     safety line G; size check M G; strength check S G G P G (the success
//     line is due because the printable-character flag is on)
//   pwd_policy_chk_pwd_safety_with_username, 12 reads:
//     two composite lines G G; size check M G; similar check S G G;
//     strength check S G G P G
// The similar check's two working copies are its only allocations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "bare_work.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

constexpr const char *G = PWD_POLICY_ENV_DEBUG_API;
constexpr const char *M = PWD_POLICY_ENV_PWD_MIN_SIZE;
constexpr const char *S = PWD_POLICY_ENV_STRONG;
constexpr const char *P = PWD_POLICY_ENV_PRINTABLE_CHARACTER;

constexpr const char *kSafetyReads[] = {G, M, G, S, G, G, P, G};
constexpr const char *kWithUsernameReads[] = {G, G, M, G, S, G, G, S, G, G, P, G};
static_assert(sizeof kSafetyReads / sizeof *kSafetyReads == 8);
static_assert(sizeof kWithUsernameReads / sizeof *kWithUsernameReads == 12);

// Three classes and the configured minimum of 8: accepted.
constexpr const char *kPassword = "Abcdef12";
constexpr const char *kUsername = "operator";
const int kPasswordLength = static_cast<int>(std::strlen(kPassword));

void safety(benchmark::State &state) {
    measure_paired(
        state, Limits{1.10, 0},
        [] {
            const int result = pwd_policy_chk_pwd_safety(kPassword, kPasswordLength);
            if (result != PWD_POLICY_RESULT_OK) std::abort();
            return result;
        },
        [] { return bare_settings_reads(kSafetyReads); });
}

void safety_with_username(benchmark::State &state) {
    measure_paired(
        state, Limits{1.10, 2},
        [] {
            const int result =
                pwd_policy_chk_pwd_safety_with_username(kUsername, kPassword, kPasswordLength);
            if (result != PWD_POLICY_RESULT_OK) std::abort();
            return result;
        },
        [] { return bare_settings_reads(kWithUsernameReads); });
}

BENCHMARK(safety)->Name("checks/pwd_policy_chk_pwd_safety")->UseManualTime();
BENCHMARK(safety_with_username)
    ->Name("checks/pwd_policy_chk_pwd_safety_with_username")
    ->UseManualTime();

}  // namespace
}  // namespace pwd_policy_bench
