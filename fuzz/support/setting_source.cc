// SPDX-License-Identifier: Apache-2.0
// The fuzz build's source of the settings' raw values, linked in place of
// the library's own (src/settings/setting_source.cc): the value noted in
// memory while an input reads the settings from there, else the env file,
// read by the library's reader.
#include "fuzz_env.h"
#include "settings/env_file.h"
#include "settings/getters.h"

namespace pwd_policy::detail {

int read_setting_raw(const char *env_name) noexcept {
    int raw = 0;
    if (env_name != nullptr && pwd_policy_fuzz::setting_in_memory(env_name, raw)) return raw;
    return read_env_raw(env_name);
}

}  // namespace pwd_policy::detail
