// SPDX-License-Identifier: Apache-2.0
// The blocklist as the tool's other commands enforce it.
#ifndef PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H
#define PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H

#include <string>

#include "trust.h"

namespace pwd_policy::tool {

using BlocklistHandle = pwd_policy::blocklist::BlocklistHandle;

// Opens the list at path under the trust rule (a regular file owned by root
// or the effective user, not writable by group or others). Empty, with the
// reason and what to do in error, when it cannot be used: the caller then
// refuses, it never goes on without the list.
BlocklistHandle open_enforced_blocklist(const std::string &path, std::string &error);

}  // namespace pwd_policy::tool

#endif
