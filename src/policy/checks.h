// SPDX-License-Identifier: Apache-2.0
// The checks that the composite checks run, reached directly rather than
// through their exported names. Each behaves exactly like its exported twin,
// debug lines included.
#ifndef PWD_POLICY_POLICY_CHECKS_H
#define PWD_POLICY_POLICY_CHECKS_H

namespace pwd_policy::detail {

int check_min_size(const char *pwd_str, int pwd_len) noexcept;
int check_strength(const char *pwd_str, int pwd_len) noexcept;
int check_similar_to_username(const char *pwd_str, const char *username_str) noexcept;

}  // namespace pwd_policy::detail

#endif
