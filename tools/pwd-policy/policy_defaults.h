// SPDX-License-Identifier: Apache-2.0
// The policy file's lines for passwd and login: blocklist = FILE and
// iterations = N stand where --blocklist and --iterations are not given.
// --policy FILE names the file; without it the default policy file is read
// when it exists. The PAM module takes neither from the file: its blocklist=
// and iterations= options are on its lines.
#ifndef PWD_POLICY_TOOL_POLICY_DEFAULTS_H
#define PWD_POLICY_TOOL_POLICY_DEFAULTS_H

#include <optional>
#include <string>

#include "tool.h"

namespace pwd_policy::tool {

struct PolicyDefaults {
    std::string blocklist;  // empty: no list
    std::optional<int> iterations;
};

// Reads the defaults for command. false, with the refusal printed, when the
// file named by --policy is missing, or any policy file that is read cannot
// be trusted or holds a bad line: the command then stops, it never goes on
// without the list that file names.
bool policy_defaults(const char *command, const Arguments &args, PolicyDefaults &defaults);

}  // namespace pwd_policy::tool

#endif
