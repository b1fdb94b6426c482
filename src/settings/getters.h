// SPDX-License-Identifier: Apache-2.0
// Internal access to the settings, without going through the exported getters.
#ifndef PWD_POLICY_SETTINGS_GETTERS_H
#define PWD_POLICY_SETTINGS_GETTERS_H

namespace pwd_policy::detail {

enum class Setting {
    kMinSize,        // value: minimum password size, -1 when unset
    kStrongFlag,     // 1 only for the raw value 1
    kPrintableFlag,  // 1 only for the raw value 1
    kLifeCycleDays,  // value
    kLifeCycleFlag,  // 1 for any positive raw value
    kPromptDays,     // value
    kNoRepeatTs,     // value
    kNoRepeatFlag,   // 1 for any positive raw value
    kRunning,        // 1 only for the raw value 1
    kCryptFlag,      // 1 only for the raw value 1
    kApiDebugFlag,   // 1 only for the raw value 1
    kMsgDebugFlag,
    kCliDebugFlag,
    kMainDebugFlag,
    kCount,
};

// Reads the setting's env file afresh and maps its raw value.
int get_setting(Setting setting) noexcept;

// The raw value behind a setting, by its env file's name: read_env_raw
// (setting_source.cc, which a static program may replace).
int read_setting_raw(const char *env_name) noexcept;

}  // namespace pwd_policy::detail

#endif
