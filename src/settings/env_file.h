// SPDX-License-Identifier: Apache-2.0
// Reading and writing the env files that hold the policy settings.
#ifndef PWD_POLICY_SETTINGS_ENV_FILE_H
#define PWD_POLICY_SETTINGS_ENV_FILE_H

namespace pwd_policy::detail {

// Exactly this many bytes are written: the decimal text, then NUL bytes.
inline constexpr int kEnvContentSize = 21;

// The raw value of an env file: its leading decimal number (0 when there is
// none), or -1 when it cannot be used. Never logs: it is the reader behind the
// diagnostic gate itself.
int read_env_raw(const char *name) noexcept;

}  // namespace pwd_policy::detail

#endif
