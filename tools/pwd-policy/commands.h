// SPDX-License-Identifier: Apache-2.0
// The subcommands. Each takes the words after its name (--help has been
// handled already) and returns the exit code.
#ifndef PWD_POLICY_TOOL_COMMANDS_H
#define PWD_POLICY_TOOL_COMMANDS_H

#include <string>
#include <vector>

namespace pwd_policy::tool {

using Words = std::vector<std::string>;

int run_settings_init(const Words &words);
int run_settings_show(const Words &words);
int run_settings_set(const Words &words);
int run_check(const Words &words);
int run_encode(const Words &words);
int run_verify(const Words &words);
int run_decode(const Words &words);
int run_passwd(const Words &words);
int run_login(const Words &words);
int run_users(const Words &words);
int run_settings_apply(const Words &words);
int run_settings_save(const Words &words);
int run_expire(const Words &words);
// users USER: one user's dates (run_users hands over when given a USER).
int run_user_aging(const Words &words);
int run_blocklist_build(const Words &words);
int run_blocklist_info(const Words &words);
int run_blocklist_verify(const Words &words);
int run_blocklist_check(const Words &words);
int run_calibrate(const Words &words);
int run_generate(const Words &words);
int run_lock(const Words &words);
int run_unlock(const Words &words);
int run_delete(const Words &words);

}  // namespace pwd_policy::tool

#endif
