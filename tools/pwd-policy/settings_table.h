// SPDX-License-Identifier: Apache-2.0
// The policy settings as the tool names them, in the order of the library's
// settings table.
#ifndef PWD_POLICY_TOOL_SETTINGS_TABLE_H
#define PWD_POLICY_TOOL_SETTINGS_TABLE_H

#include <string>
#include <string_view>

namespace pwd_policy::tool {

struct NamedSetting {
    const char *name;     // "min-size"
    const char *file;     // PWD_POLICY_ENV_PWD_MIN_SIZE
    int (*getter)();      // what the library makes of the file
    const char *meaning;  // one line for --help and the manual
    bool count;           // a count (0 or more, -1 unset), else a flag (1 or 0)
};

extern const NamedSetting kNamedSettings[12];

const NamedSetting *find_setting(std::string_view name);

// Whether the getter reads value back as value: a flag takes 1 or 0 (any
// other number reads as 0), a count 0 or more, or -1 (any other negative
// number reads as -1).
bool reads_back_as_written(const NamedSetting &setting, int value);
// "min-size takes 0 or more, or -1 for unset", "strong takes 1 (on) or 0 (off)".
std::string values_taken(const NamedSetting &setting);

// "min-size strong ... debug-main", for messages.
std::string setting_names();

// The full path of an env file, built by the library's own path rule.
std::string env_file_path(const char *file);

}  // namespace pwd_policy::tool

#endif
