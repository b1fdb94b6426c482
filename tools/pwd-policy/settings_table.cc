// SPDX-License-Identifier: Apache-2.0
#include "settings_table.h"

#include "name_lookup.h"
#include "pwd_policy.h"
#include "pwd_policy_store/frontend.h"

namespace pwd_policy::tool {

// Each row ties a command-line name to the file that stores the setting and the library getter
// that interprets it. The last field selects the range rule used by reads_back_as_written and
// values_taken. The extent is repeated in the header's extern declaration, so adding a row means
// changing both; with a larger extent and no new row, the array would end in an entry whose name
// is null.
const NamedSetting kNamedSettings[12] = {
    {"min-size", PWD_POLICY_ENV_PWD_MIN_SIZE, pwd_policy_get_pwd_min_size,
     "minimum password size; 0 or less: only a warning below 8", true},
    {"strong", PWD_POLICY_ENV_STRONG, pwd_policy_get_strong_enable_flag,
     "1: strength and user-name findings are errors, not warnings", false},
    {"printable", PWD_POLICY_ENV_PRINTABLE_CHARACTER, pwd_policy_get_printable_character_check_flag,
     "1: symbols count as a character class", false},
    {"life-cycle", PWD_POLICY_ENV_LIFE_CYCLE, pwd_policy_get_life_cycle_days,
     "password life cycle in days; 0 or less: passwords never expire", true},
    {"prompt", PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, pwd_policy_get_life_cycle_prompt_days,
     "days before expiry from which login warns", true},
    {"no-repeat", PWD_POLICY_ENV_NO_REPEAT_TS, pwd_policy_get_no_repeat_ts,
     "how many past passwords may not be used again", true},
    {"running", PWD_POLICY_ENV_RUNNING, pwd_policy_chk_is_running,
     "1: the policy module runs (set by 'settings init')", false},
    {"crypt", PWD_POLICY_ENV_CRYPT, login_is_service_pwd_encrypt_enable,
     "1: service password encryption is on", false},
    {"debug-api", PWD_POLICY_ENV_DEBUG_API, pwd_policy_get_api_debug_flag,
     "1: the library writes debug lines to the log", false},
    {"debug-msg", PWD_POLICY_ENV_DEBUG_MSG, pwd_policy_get_msg_debug_flag,
     "debug switch for message code", false},
    {"debug-cli", PWD_POLICY_ENV_DEBUG_CLI, pwd_policy_get_cli_debug_flag,
     "debug switch for command-line code", false},
    {"debug-main", PWD_POLICY_ENV_DEBUG_MAIN, pwd_policy_get_main_debug_flag,
     "debug switch for the main process", false},
};

// For example, min-size accepts -1 but not -2, while strong accepts 0 and 1 but neither -1 nor 2.
bool reads_back_as_written(const NamedSetting &setting, int value) {
    return setting.count ? value >= -1 : value == 0 || value == 1;
}

// States in words the ranges that reads_back_as_written tests, so the two must change together.
std::string values_taken(const NamedSetting &setting) {
    return std::string(setting.name) +
           (setting.count ? " takes 0 or more, or -1 for unset" : " takes 1 (on) or 0 (off)");
}

// Searches the same table that setting_names lists.
const NamedSetting *find_setting(std::string_view name) {
    return find_named(kNamedSettings, name);
}

std::string setting_names() {
    return names_of(kNamedSettings);
}

// Expects a row's file field, not its command-line name.
std::string env_file_path(const char *file) {
    return pwd_policy::store::settings_path(file);
}

}  // namespace pwd_policy::tool
