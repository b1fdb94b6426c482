// SPDX-License-Identifier: Apache-2.0
// The benchmark program's own settings directory, filled with a configured
// policy before any benchmark runs.
#ifndef PWD_POLICY_BENCH_BENCH_SETTINGS_H
#define PWD_POLICY_BENCH_BENCH_SETTINGS_H

namespace pwd_policy_bench {

struct SettingValue {
    const char *name;
    int value;
};

// Every env file exists: a read always goes through open, read and close of
// a real file, as on a configured device. Diagnostics are off.
inline constexpr SettingValue kBenchSettings[] = {
    {"/libpub/pwd_policy/pwd_policy_pwd_min_sz", 8},
    {"/libpub/pwd_policy/pwd_policy_strong_env", 1},
    {"/libpub/pwd_policy/pwd_policy_printable_character_env", 1},
    {"/libpub/pwd_policy/pwd_policy_life_cycle_env", 90},
    {"/libpub/pwd_policy/pwd_policy_life_cycle_prompt_env", 7},
    {"/libpub/pwd_policy/pwd_policy_no_repeat_ts_env", 5},
    {"/libpub/pwd_policy/pwd_policy_running_env", 1},
    {"/libpub/pwd_policy/pwd_policy_crypt_env", 1},
    {"/libpub/pwd_policy/pwd_policy_debug_api_env", 0},
    {"/libpub/pwd_policy/pwd_policy_debug_msg_env", 0},
    {"/libpub/pwd_policy/pwd_policy_debug_cli_env", 0},
    {"/libpub/pwd_policy/pwd_policy_debug_main_env", 0},
};

// Writes kBenchSettings again (after a benchmark that changed one).
void write_bench_settings() noexcept;

}  // namespace pwd_policy_bench

#endif
