// SPDX-License-Identifier: Apache-2.0
// Every getter and the path builder under the settings directory, an empty
// TMPDIR, a long one and none: each getter is its mapping of the raw value
// that pwd_policy_get_env_info reads from the same file at the same moment,
// and the path is the prefix (TMPDIR, or /tmp without it) followed by the
// name. The env files hold small numbers from the input, or nothing.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

enum class Mapping { kValue, kOnlyOne, kAnyPositive };

struct Getter {
    int (*get)();
    const char *env_name;
    Mapping mapping;
};

const Getter kGetters[] = {
    {pwd_policy_get_pwd_min_size, PWD_POLICY_ENV_PWD_MIN_SIZE, Mapping::kValue},
    {pwd_policy_get_life_cycle_days, PWD_POLICY_ENV_LIFE_CYCLE, Mapping::kValue},
    {pwd_policy_get_life_cycle_prompt_days, PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, Mapping::kValue},
    {pwd_policy_get_no_repeat_ts, PWD_POLICY_ENV_NO_REPEAT_TS, Mapping::kValue},
    {pwd_policy_get_life_cycle_days_flag, PWD_POLICY_ENV_LIFE_CYCLE, Mapping::kAnyPositive},
    {pwd_policy_get_no_repeat_ts_flag, PWD_POLICY_ENV_NO_REPEAT_TS, Mapping::kAnyPositive},
    {pwd_policy_get_strong_enable_flag, PWD_POLICY_ENV_STRONG, Mapping::kOnlyOne},
    {pwd_policy_get_printable_character_check_flag, PWD_POLICY_ENV_PRINTABLE_CHARACTER,
     Mapping::kOnlyOne},
    {pwd_policy_get_api_debug_flag, PWD_POLICY_ENV_DEBUG_API, Mapping::kOnlyOne},
    {pwd_policy_get_msg_debug_flag, PWD_POLICY_ENV_DEBUG_MSG, Mapping::kOnlyOne},
    {pwd_policy_get_cli_debug_flag, PWD_POLICY_ENV_DEBUG_CLI, Mapping::kOnlyOne},
    {pwd_policy_get_main_debug_flag, PWD_POLICY_ENV_DEBUG_MAIN, Mapping::kOnlyOne},
    {pwd_policy_chk_is_running, PWD_POLICY_ENV_RUNNING, Mapping::kOnlyOne},
    {login_is_service_pwd_encrypt_enable, PWD_POLICY_ENV_CRYPT, Mapping::kOnlyOne},
};

int mapped(Mapping mapping, int raw) {
    switch (mapping) {
        case Mapping::kValue:
            return raw >= 0 ? raw : -1;
        case Mapping::kOnlyOne:
            return raw == 1 ? 1 : 0;
        case Mapping::kAnyPositive:
            return raw > 0 ? 1 : 0;
    }
    return -2;
}

void check_getters() {
    for (const Getter &getter : kGetters) {
        const int raw = pwd_policy_get_env_info(getter.env_name);
        check(getter.get() == mapped(getter.mapping, raw), "getter differs from its mapping");
    }
    const int min_size = pwd_policy_get_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE);
    const int strong = pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG);
    const int life_cycle = pwd_policy_get_env_info(PWD_POLICY_ENV_LIFE_CYCLE);
    const int no_repeat = pwd_policy_get_env_info(PWD_POLICY_ENV_NO_REPEAT_TS);
    const int configured = min_size > 0 || strong == 1 || life_cycle > 0 || no_repeat > 0;
    check(pwd_policy_is_config_policy() == configured, "configured policy answer");
}

void check_path(const char *name) {
    const char *tmpdir = std::getenv("TMPDIR");
    const std::string expected =
        std::string(tmpdir != nullptr ? tmpdir : "/tmp") + (name != nullptr ? name : "");
    // Exactly the room the caller must give, and a guard byte behind it.
    std::vector<char> path(expected.size() + 2, '\x5a');
    check(pwd_policy_make_vsd_tmp_path(name, path.data()) == path.data(), "path result");
    check(std::memcmp(path.data(), expected.c_str(), expected.size() + 1) == 0, "path text");
    check(path.back() == '\x5a', "path builder wrote past the terminator");
    check(pwd_policy_make_vsd_tmp_path(name, nullptr) == nullptr, "NULL path buffer");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 512) return -1;
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t mode = input.byte();
    pwd_policy_fuzz::set_diagnostics(false);
    for (const Getter &getter : kGetters) {
        const uint8_t value = input.byte();
        if ((value & 0xC0) == 0xC0) {
            pwd_policy_fuzz::write_env_file(getter.env_name, nullptr, 0);
        } else {
            pwd_policy_set_env_info(getter.env_name, static_cast<int>(value % 8) - 2);
        }
    }
    const std::string name = input.text(200);
    const std::string settings_dir = std::getenv("TMPDIR");

    check_getters();
    check_path(name.c_str());
    check_path(nullptr);
    check_path(PWD_POLICY_ENV_STRONG);

    // Another TMPDIR: empty, long (the paths no longer fit and every file
    // reads as absent), or unset; the getters follow it at once.
    switch (mode & 3) {
        case 1:
            ::setenv("TMPDIR", "", 1);
            break;
        case 2:
            ::setenv("TMPDIR", (settings_dir + std::string(100 + mode, '/')).c_str(), 1);
            break;
        case 3:
            ::unsetenv("TMPDIR");
            break;
        default:
            break;
    }
    if ((mode & 3) == 2) {
        for (const Getter &getter : kGetters)
            check(getter.get() == mapped(getter.mapping, -1), "a path too long still read");
    }
    check_getters();
    check_path(name.c_str());
    check_path(nullptr);
    ::setenv("TMPDIR", settings_dir.c_str(), 1);
    return 0;
}
