// SPDX-License-Identifier: Apache-2.0
// The blocklist as the tool's other commands enforce it.
#ifndef PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H
#define PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H

#include "pwd_policy_store/frontend.h"

namespace pwd_policy::tool {

// A list opened by the front ends' trusted open (open_trusted_blocklist): a
// caller that cannot have it refuses, it never goes on without the list.
using pwd_policy::store::BlocklistHandle;
using pwd_policy::store::open_trusted_blocklist;

}  // namespace pwd_policy::tool

#endif
