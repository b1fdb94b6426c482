// SPDX-License-Identifier: Apache-2.0
// Env file paths: the temporary directory prefix followed directly by a name.
#ifndef PWD_POLICY_SETTINGS_ENV_PATH_H
#define PWD_POLICY_SETTINGS_ENV_PATH_H

#include <array>
#include <string_view>

#include "pwd_policy.h"

namespace pwd_policy::detail {

using EnvPath = std::array<char, PWD_POLICY_PATH_SIZE>;

// The prefix: $TMPDIR as the process sees it now (an empty value gives an
// empty prefix), "/tmp" when it is unset. A privileged (setuid) process
// ignores TMPDIR, so that the caller's environment cannot point its policy at
// files the caller controls.
std::string_view env_prefix() noexcept;

// Builds prefix + name into a cleared 128-byte buffer. False when the path
// would need more than 127 characters; the buffer is then all zeros.
bool build_env_path(const char *name, EnvPath &path) noexcept;

}  // namespace pwd_policy::detail

#endif
