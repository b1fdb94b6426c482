// SPDX-License-Identifier: Apache-2.0
// What the commands on one store entry share: the USER and --store FILE they
// all take, and the words of a store they must not use.
#ifndef PWD_POLICY_TOOL_STORE_ARGUMENTS_H
#define PWD_POLICY_TOOL_STORE_ARGUMENTS_H

#include <string>

#include "commands.h"
#include "pwd_policy_store/file.h"

namespace pwd_policy::tool {

// One USER and --store FILE, both required; a usage error (said) otherwise.
bool user_and_store(const char *command, const Words &words, std::string &user,
                    std::string &store_path);

// A store the tool must not use: exit 2, with the path and what to change.
int store_refused(const char *command, const pwd_policy::store::StoreError &error);

}  // namespace pwd_policy::tool

#endif
