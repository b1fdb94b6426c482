// SPDX-License-Identifier: Apache-2.0
// The composite check with explicit settings, as the directory's check module
// calls it, against the peers' quality check with its dictionary off
// (pwquality_check with dictcheck=0), call for call in the same run. Both
// judge the same accepted passwords for the same user under the same rule:
// at least 8 characters, 3 character classes, the user name looked for.
// Neither reads a file per call: the peer's settings are made once, as a
// module would keep them. The similar check's two working copies are the
// library's only allocations.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

#include "paired.h"
#include "pwd_policy.h"

#if PWD_POLICY_BENCH_PWQUALITY
#include <pwquality.h>
#endif

namespace pwd_policy_bench {
namespace {

constexpr const char *kUsername = "operator";
// Accepted by both: three classes or more, no part of the user name, no
// palindrome or long repetition.
constexpr const char *kPasswords[] = {"Tr4velLamp9", "Abcdef12", "Zq7-north-Wind", "9lives&Kites"};
constexpr int kPasswordCount = sizeof kPasswords / sizeof kPasswords[0];

pwd_policy_settings bench_policy() {
    pwd_policy_settings settings{};
    settings.size = sizeof settings;
    settings.min_size = 8;
    settings.strong = 1;
    settings.printable = 1;
    settings.debug_api = 0;
    return settings;
}

int library_check(const pwd_policy_settings &settings, const char *pwd) {
    const int result = pwd_policy_chk_pwd_safety_with_username_with_settings(
        &settings, kUsername, pwd, static_cast<int>(std::strlen(pwd)));
    if (result != PWD_POLICY_RESULT_OK) std::abort();
    return result;
}

#if PWD_POLICY_BENCH_PWQUALITY
// The peer's settings for the same rule, its dictionary off.
pwquality_settings_t *peer_settings() {
    static pwquality_settings_t *const settings = [] {
        pwquality_settings_t *made = pwquality_default_settings();
        if (made == nullptr) return made;
        if (pwquality_set_int_value(made, PWQ_SETTING_DICT_CHECK, 0) != 0 ||
            pwquality_set_int_value(made, PWQ_SETTING_MIN_LENGTH, 8) != 0 ||
            pwquality_set_int_value(made, PWQ_SETTING_MIN_CLASS, 3) != 0 ||
            pwquality_set_int_value(made, PWQ_SETTING_USER_CHECK, 1) != 0) {
            pwquality_free_settings(made);
            return static_cast<pwquality_settings_t *>(nullptr);
        }
        return made;
    }();
    return settings;
}

void safety_with_settings_vs_pwquality(benchmark::State &state) {
    pwquality_settings_t *peer = peer_settings();
    if (peer == nullptr) {
        state.SkipWithError("no pwquality settings");
        return;
    }
    // The peer must accept every candidate, or it stops early and the
    // comparison is not of the same work.
    for (const char *pwd : kPasswords) {
        void *auxerror = nullptr;
        if (pwquality_check(peer, pwd, nullptr, kUsername, &auxerror) < 0) {
            state.SkipWithError("pwquality_check refuses a candidate");
            return;
        }
    }
    const pwd_policy_settings settings = bench_policy();
    int next_lib = 0;
    int next_peer = 0;
    measure_paired(
        state, Limits{0.5, 2},
        [&] { return library_check(settings, kPasswords[next_lib++ % kPasswordCount]); },
        [&] {
            return pwquality_check(peer, kPasswords[next_peer++ % kPasswordCount], nullptr,
                                   kUsername, nullptr);
        });
}

BENCHMARK(safety_with_settings_vs_pwquality)
    ->Name("peer/pwd_policy_chk_pwd_safety_with_username_with_settings_vs_pwquality_check")
    ->UseManualTime();
#endif

// The same check alone, for its time per call without the peer beside it.
void safety_with_settings(benchmark::State &state) {
    const pwd_policy_settings settings = bench_policy();
    int next = 0;
    measure_alone(state, 2,
                  [&] { return library_check(settings, kPasswords[next++ % kPasswordCount]); });
}

BENCHMARK(safety_with_settings)
    ->Name("checks/pwd_policy_chk_pwd_safety_with_username_with_settings");

}  // namespace
}  // namespace pwd_policy_bench
