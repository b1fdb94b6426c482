// SPDX-License-Identifier: Apache-2.0
// Settings: every getter against one bare read of its own env file.
#include <benchmark/benchmark.h>

#include <string>

#include "bare_work.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

// A getter may cost at most this share of the bare read: it saves the size
// query by taking the size from its one read.
constexpr Limits kGetterTarget{0.88};

struct GetterCase {
    const char *function;
    int (*get)(void);
    const char *env_name;
};

constexpr GetterCase kGetters[] = {
    {"pwd_policy_get_pwd_min_size", pwd_policy_get_pwd_min_size, PWD_POLICY_ENV_PWD_MIN_SIZE},
    {"pwd_policy_get_strong_enable_flag", pwd_policy_get_strong_enable_flag, PWD_POLICY_ENV_STRONG},
    {"pwd_policy_get_printable_character_check_flag", pwd_policy_get_printable_character_check_flag,
     PWD_POLICY_ENV_PRINTABLE_CHARACTER},
    {"pwd_policy_get_life_cycle_days", pwd_policy_get_life_cycle_days, PWD_POLICY_ENV_LIFE_CYCLE},
    {"pwd_policy_get_life_cycle_days_flag", pwd_policy_get_life_cycle_days_flag,
     PWD_POLICY_ENV_LIFE_CYCLE},
    {"pwd_policy_get_life_cycle_prompt_days", pwd_policy_get_life_cycle_prompt_days,
     PWD_POLICY_ENV_LIFE_CYCLE_PROMPT},
    {"pwd_policy_get_no_repeat_ts", pwd_policy_get_no_repeat_ts, PWD_POLICY_ENV_NO_REPEAT_TS},
    {"pwd_policy_get_no_repeat_ts_flag", pwd_policy_get_no_repeat_ts_flag,
     PWD_POLICY_ENV_NO_REPEAT_TS},
    {"pwd_policy_chk_is_running", pwd_policy_chk_is_running, PWD_POLICY_ENV_RUNNING},
    {"login_is_service_pwd_encrypt_enable", login_is_service_pwd_encrypt_enable,
     PWD_POLICY_ENV_CRYPT},
    {"pwd_policy_get_api_debug_flag", pwd_policy_get_api_debug_flag, PWD_POLICY_ENV_DEBUG_API},
    {"pwd_policy_get_msg_debug_flag", pwd_policy_get_msg_debug_flag, PWD_POLICY_ENV_DEBUG_MSG},
    {"pwd_policy_get_cli_debug_flag", pwd_policy_get_cli_debug_flag, PWD_POLICY_ENV_DEBUG_CLI},
    {"pwd_policy_get_main_debug_flag", pwd_policy_get_main_debug_flag, PWD_POLICY_ENV_DEBUG_MAIN},
};

void getter_vs_bare_read(benchmark::State &state, const GetterCase &getter) {
    measure_paired(
        state, kGetterTarget, [&] { return getter.get(); },
        [&] { return bare_settings_read(getter.env_name); });
}

void env_info_vs_bare_read(benchmark::State &state) {
    measure_paired(
        state, kGetterTarget, [] { return pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG); },
        [] { return bare_settings_read(PWD_POLICY_ENV_STRONG); });
}

// Always all four reads: minimum size, strong, life cycle, no repeat.
void config_policy_vs_four_bare_reads(benchmark::State &state) {
    measure_paired(
        state, kGetterTarget, [] { return pwd_policy_is_config_policy(); },
        [] {
            return bare_settings_read(PWD_POLICY_ENV_PWD_MIN_SIZE) +
                   bare_settings_read(PWD_POLICY_ENV_STRONG) +
                   bare_settings_read(PWD_POLICY_ENV_LIFE_CYCLE) +
                   bare_settings_read(PWD_POLICY_ENV_NO_REPEAT_TS);
        });
}

// Not the library: the bare read without its size query, against the bare
// read. The lowest ratio any getter can reach on this machine.
void floor_vs_bare_read(benchmark::State &state) {
    measure_paired(
        state, kGetterTarget,
        [] { return bare_settings_read_without_size_query(PWD_POLICY_ENV_STRONG); },
        [] { return bare_settings_read(PWD_POLICY_ENV_STRONG); });
}

const bool kRegistered = [] {
    for (const GetterCase &getter : kGetters) {
        benchmark::RegisterBenchmark((std::string("settings/") + getter.function).c_str(),
                                     getter_vs_bare_read, getter)
            ->UseManualTime();
    }
    benchmark::RegisterBenchmark("settings/pwd_policy_get_env_info", env_info_vs_bare_read)
        ->UseManualTime();
    benchmark::RegisterBenchmark("settings/pwd_policy_is_config_policy",
                                 config_policy_vs_four_bare_reads)
        ->UseManualTime();
    benchmark::RegisterBenchmark("settings/floor:bare_read_without_size_query", floor_vs_bare_read)
        ->UseManualTime();
    return true;
}();

}  // namespace
}  // namespace pwd_policy_bench
