// SPDX-License-Identifier: Apache-2.0
// The checks of src/policy, reached directly rather than through their
// exported names, so that a host program that defines one of those names
// cannot take over the library's own calls. Each exported function is a leaf
// over one of these. The checks that take a SettingsView read their settings
// and gate their debug lines through it; the others read the env files.
#ifndef PWD_POLICY_POLICY_CHECKS_H
#define PWD_POLICY_POLICY_CHECKS_H

#include "policy/settings_view.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {

int check_min_size(SettingsView settings, const char *pwd_str, int pwd_len) noexcept;
int check_strength(SettingsView settings, const char *pwd_str, int pwd_len) noexcept;
int check_similar_to_username(SettingsView settings, const char *pwd_str,
                              const char *username_str) noexcept;
int check_same_to_username(const char *pwd_str, const char *username_str) noexcept;
int check_safety(const char *pwd_str, int pwd_len) noexcept;
int check_safety_with_username(SettingsView settings, const char *username_str, const char *pwd_str,
                               int pwd_len) noexcept;

// The same with a caller's settings: 7 for NULL or an unknown size.
int check_min_size(const pwd_policy_settings *settings, const char *pwd_str, int pwd_len) noexcept;
int check_strength(const pwd_policy_settings *settings, const char *pwd_str, int pwd_len) noexcept;
int check_similar_to_username(const pwd_policy_settings *settings, const char *pwd_str,
                              const char *username_str) noexcept;
int check_safety_with_username(const pwd_policy_settings *settings, const char *username_str,
                               const char *pwd_str, int pwd_len) noexcept;

// pwd_policy_strstri, its debug line gated by settings.
char *find_ignoring_case(SettingsView settings, const char *str, const char *sub_str) noexcept;

int is_all_digital(const char *pwd_str, int pwd_len) noexcept;
int is_all_character(const char *pwd_str, int pwd_len) noexcept;

int past_of_life_cycle(const pwd_pri_info *info) noexcept;
int past_of_life_cycle_with_prompt(const pwd_pri_info *info) noexcept;
int past_expire_days(const pwd_pri_info *info) noexcept;

int is_equal_to_curr(const char *cur_pwd_str, int cur_crypt_type, const char *new_pwd_str,
                     int new_crypt_type) noexcept;

int load_settings(pwd_policy_settings *settings) noexcept;

}  // namespace pwd_policy::detail

#endif
