// SPDX-License-Identifier: Apache-2.0
// pwdCheckModuleArg: the policy file's NAME = VALUE lines for the check
// module, separated by newlines or ';'.
#ifndef PWD_POLICY_LDAP_MODULE_ARG_H
#define PWD_POLICY_LDAP_MODULE_ARG_H

#include <climits>
#include <cstddef>
#include <string_view>

#include "pwd_policy.h"

namespace pwd_policy::ldap {

struct ModuleArg {
    pwd_policy_settings settings{sizeof(pwd_policy_settings), -1, 0, 0, 0, 0};
    // The blocklist's absolute path; empty for none.
    char blocklist[PATH_MAX] = {};
};

// Longest problem text parse_module_arg writes, terminator included.
constexpr size_t kArgProblemSize = 512;

// Reads text (the attribute's bytes; empty for a policy entry without the
// attribute) into arg. true when every line is a known name with a good
// value; false with problem holding what is wrong, naming the line's name
// and value, for the user and for slapd's log.
bool parse_module_arg(std::string_view text, ModuleArg &arg,
                      char (&problem)[kArgProblemSize]) noexcept;

}  // namespace pwd_policy::ldap

#endif
