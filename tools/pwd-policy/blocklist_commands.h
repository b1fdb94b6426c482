// SPDX-License-Identifier: Apache-2.0
// The blocklist as the tool's other commands enforce it.
#ifndef PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H
#define PWD_POLICY_TOOL_BLOCKLIST_COMMANDS_H

#include <memory>
#include <string>

#include "pwd_policy_blocklist.h"

namespace pwd_policy::tool {

struct BlocklistCloser {
    void operator()(pwd_blocklist *list) const noexcept { pwd_blocklist_close(list); }
};
using BlocklistHandle = std::unique_ptr<pwd_blocklist, BlocklistCloser>;

// Opens the list at path under the trust rule (a regular file owned by root
// or the effective user, not writable by group or others). Empty, with the
// reason and what to do in error, when it cannot be used: the caller then
// refuses, it never goes on without the list.
BlocklistHandle open_enforced_blocklist(const std::string &path, std::string &error);

}  // namespace pwd_policy::tool

#endif
