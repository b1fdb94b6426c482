// SPDX-License-Identifier: Apache-2.0
// Where the getters take a setting's raw value from: its env file. Its own
// object file, so that a program linking the library's objects statically
// (the fuzz targets) can link one that answers from memory instead, at no
// cost to the library itself.
#include "settings/env_file.h"
#include "settings/getters.h"

namespace pwd_policy::detail {

int read_setting_raw(const char *env_name) noexcept {
    return read_env_raw(env_name);
}

}  // namespace pwd_policy::detail
