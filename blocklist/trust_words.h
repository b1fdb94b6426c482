// SPDX-License-Identifier: Apache-2.0
// Words for front ends: why a configured list cannot be used, the refusal
// of a listed password and the demand to change a listed password in use.
#ifndef PWD_POLICY_BLOCKLIST_TRUST_WORDS_H
#define PWD_POLICY_BLOCKLIST_TRUST_WORDS_H

#include <string>

#include "trust.h"

namespace pwd_policy::blocklist {

inline constexpr char kListedPasswordText[] =
    "Error: The password is on a list of passwords known to attackers.";

// A correct password at login that the list holds: the change comes first.
inline constexpr char kListedAtLoginText[] =
    "Your password appears on a list of passwords known to attackers. You must change it now.";

// "the blocklist /x/list is writable by group or others (mode 0664); make it
// writable by its owner only (chmod 0644 /x/list)", for a failed open_trusted.
std::string describe_trust_problem(const std::string &path, const TrustProblem &problem);

}  // namespace pwd_policy::blocklist

#endif
