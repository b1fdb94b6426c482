// SPDX-License-Identifier: Apache-2.0
// The blocklist as the tool's other commands enforce it.
#ifndef PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H
#define PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H

#include <string>

#include "pwd_policy_store/frontend.h"
#include "tool.h"

namespace pwd_policy::tool {

// A list opened by the front ends' trusted open (open_trusted_blocklist): a
// caller that cannot have it refuses, it never goes on without the list.
using pwd_policy::store::BlocklistHandle;
using pwd_policy::store::open_trusted_blocklist;

// The list of --blocklist under the trust rule. false, with the refusal
// printed, when it is given and cannot be used: the command then stops.
// Without the option, the policy file's list (fallback) when it names one.
bool open_blocklist_option(const char *command, const Arguments &args, const std::string &fallback,
                           BlocklistHandle &list);

}  // namespace pwd_policy::tool

#endif
