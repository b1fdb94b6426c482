// SPDX-License-Identifier: Apache-2.0
// directory apply|show|expire|users: the policy file in the directory's
// policy entry, and the directory's users' dates, through libldap.
#ifndef PWD_POLICY_TOOL_DIRECTORY_COMMANDS_H
#define PWD_POLICY_TOOL_DIRECTORY_COMMANDS_H

#include "commands.h"

namespace pwd_policy::tool {

int run_directory_apply(const Words &words);
int run_directory_show(const Words &words);
int run_directory_expire(const Words &words);
int run_directory_users(const Words &words);

// The --help texts, in the form of the command table's ({policy_file} is
// replaced there).
extern const char kDirectoryApplyHelp[];
extern const char kDirectoryShowHelp[];
extern const char kDirectoryExpireHelp[];
extern const char kDirectoryUsersHelp[];

}  // namespace pwd_policy::tool

#endif
