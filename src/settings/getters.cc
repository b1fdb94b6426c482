// SPDX-License-Identifier: Apache-2.0
// The settings getters: one table of (env file, mapping from the raw value).
#include "settings/getters.h"

#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/env_file.h"

namespace pwd_policy::detail {
namespace {

// Answers settings queries as plain integers, for the C API and for the library itself. A
// Setting's numeric value picks a row of one table, which names an env file and a mapping;
// get_setting fetches the file's raw value through read_setting_raw and applies the mapping. Two
// rows may share an env file and differ in the mapping alone, which is how a number and its on/off
// flag come from one source. Nothing is kept between calls here, so two related getters can see
// different values if the file changes in between.
enum class Mapping {
    kValue,        // r if r >= 0, else -1
    kOnlyOne,      // 1 if r == 1, else 0
    kAnyPositive,  // 1 if r > 0, else 0
};

struct SettingEntry {
    const char *env_name;
    Mapping mapping;
};

// Indexed by Setting.
constexpr SettingEntry kSettings[] = {
    {PWD_POLICY_ENV_PWD_MIN_SIZE, Mapping::kValue},
    {PWD_POLICY_ENV_STRONG, Mapping::kOnlyOne},
    {PWD_POLICY_ENV_PRINTABLE_CHARACTER, Mapping::kOnlyOne},
    {PWD_POLICY_ENV_LIFE_CYCLE, Mapping::kValue},
    {PWD_POLICY_ENV_LIFE_CYCLE, Mapping::kAnyPositive},
    {PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, Mapping::kValue},
    {PWD_POLICY_ENV_NO_REPEAT_TS, Mapping::kValue},
    {PWD_POLICY_ENV_NO_REPEAT_TS, Mapping::kAnyPositive},
    {PWD_POLICY_ENV_RUNNING, Mapping::kOnlyOne},
    {PWD_POLICY_ENV_CRYPT, Mapping::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_API, Mapping::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_MSG, Mapping::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_CLI, Mapping::kOnlyOne},
    {PWD_POLICY_ENV_DEBUG_MAIN, Mapping::kOnlyOne},
};
// This compares the counts alone. Two swapped rows would still compile and answer for each other,
// so a new row must go at the same position as its enumerator.
static_assert(sizeof kSettings / sizeof kSettings[0] == static_cast<int>(Setting::kCount));

// A raw 90 gives 90, 0 and 1 under the three mappings in order; a raw -5 gives -1, 0 and 0.
constexpr int apply(Mapping mapping, int raw) {
    switch (mapping) {
        case Mapping::kValue:
            return raw >= 0 ? raw : -1;
        case Mapping::kOnlyOne:
            return raw == 1 ? 1 : 0;
        case Mapping::kAnyPositive:
            return raw > 0 ? 1 : 0;
    }
    return -1;
}

}  // namespace

int get_setting(Setting setting) noexcept {
    // The index is not checked: setting must be a real entry, since kCount would read one past the
    // table.
    const SettingEntry &entry = kSettings[static_cast<int>(setting)];
    return apply(entry.mapping, read_setting_raw(entry.env_name));
}

bool api_debug_on() noexcept {
    return get_setting(Setting::kApiDebugFlag) == 1;
}

}  // namespace pwd_policy::detail

using pwd_policy::detail::get_setting;
using pwd_policy::detail::Setting;

extern "C" {

PWD_POLICY_API int pwd_policy_get_pwd_min_size(void) {
    return get_setting(Setting::kMinSize);
}
PWD_POLICY_API int pwd_policy_get_strong_enable_flag(void) {
    return get_setting(Setting::kStrongFlag);
}
PWD_POLICY_API int pwd_policy_get_printable_character_check_flag(void) {
    return get_setting(Setting::kPrintableFlag);
}
PWD_POLICY_API int pwd_policy_get_life_cycle_days(void) {
    return get_setting(Setting::kLifeCycleDays);
}
PWD_POLICY_API int pwd_policy_get_life_cycle_days_flag(void) {
    return get_setting(Setting::kLifeCycleFlag);
}
PWD_POLICY_API int pwd_policy_get_life_cycle_prompt_days(void) {
    return get_setting(Setting::kPromptDays);
}
PWD_POLICY_API int pwd_policy_get_no_repeat_ts(void) {
    return get_setting(Setting::kNoRepeatTs);
}
PWD_POLICY_API int pwd_policy_get_no_repeat_ts_flag(void) {
    return get_setting(Setting::kNoRepeatFlag);
}
PWD_POLICY_API int pwd_policy_chk_is_running(void) {
    return get_setting(Setting::kRunning);
}
PWD_POLICY_API int login_is_service_pwd_encrypt_enable(void) {
    return get_setting(Setting::kCryptFlag);
}
PWD_POLICY_API int pwd_policy_get_api_debug_flag(void) {
    return get_setting(Setting::kApiDebugFlag);
}
PWD_POLICY_API int pwd_policy_get_msg_debug_flag(void) {
    return get_setting(Setting::kMsgDebugFlag);
}
PWD_POLICY_API int pwd_policy_get_cli_debug_flag(void) {
    return get_setting(Setting::kCliDebugFlag);
}
PWD_POLICY_API int pwd_policy_get_main_debug_flag(void) {
    return get_setting(Setting::kMainDebugFlag);
}

// A minimum size of 0 counts as unset, just like -1. With no size, strong off and a raw life cycle
// of 90, the flag is 1 and so is the answer. The printable and prompt settings have no say.
PWD_POLICY_API int pwd_policy_is_config_policy(void) {
    // All four are read every time, in this order.
    const int min_size = get_setting(Setting::kMinSize);
    const int strong = get_setting(Setting::kStrongFlag);
    const int life_cycle = get_setting(Setting::kLifeCycleFlag);
    const int no_repeat = get_setting(Setting::kNoRepeatFlag);
    return (min_size > 0 || strong == 1 || life_cycle == 1 || no_repeat == 1) ? 1 : 0;
}

}  // extern "C"
