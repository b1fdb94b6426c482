// SPDX-License-Identifier: Apache-2.0
// The directory's policy entry in policy-file terms, both ways: the
// attributes 'directory apply' writes from a policy file, and the policy
// file text 'directory show' prints from an entry. No LDAP here: the
// mapping is plain data, so that it is tested as tables.
#ifndef PWD_POLICY_TOOL_DIRECTORY_MAPPING_H
#define PWD_POLICY_TOOL_DIRECTORY_MAPPING_H

#include <string>
#include <string_view>
#include <vector>

#include "policy_file.h"

namespace pwd_policy::tool {

// Where the packages install the directory's check module.
extern const char *const kDefaultCheckModule;

// One value of one attribute; a multi-valued attribute is several of these.
struct DirectoryValue {
    std::string name;  // "pwdMaxAge"
    std::string value;
};
using DirectoryValues = std::vector<DirectoryValue>;

// The attributes of the policy entry that apply writes: every one of them is
// replaced (removed when the policy file gives it no value), every other
// attribute of the entry is kept.
extern const char *const kPolicyAttributes[8];

// The policy entry's attributes for policy. A policy-file line that the
// directory has no place for (running, crypt, the debug switches,
// iterations) is named in not_kept. A value the directory cannot hold (a
// life cycle past its range) is refused with error.
bool policy_to_directory(const PolicyFile &policy, std::string_view check_module,
                         DirectoryValues &values, std::vector<std::string> &not_kept,
                         std::string &error);

// The policy file text of an entry's attributes: NAME = VALUE lines with the
// policy file's names, which read_policy_file reads back, then '#' comment
// lines for what the entry holds beside them and what does not fit (a
// pwdCheckModuleArg line that is no setting, a pwdMaxAge of no whole number
// of days, a pwdMinLength other than min-size).
std::string directory_to_policy_text(const DirectoryValues &values);

}  // namespace pwd_policy::tool

#endif
