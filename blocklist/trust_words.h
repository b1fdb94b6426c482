// Words for front ends: why a configured list cannot be used, and the
// refusal of a listed password.
#ifndef PWD_POLICY_BLOCKLIST_TRUST_WORDS_H
#define PWD_POLICY_BLOCKLIST_TRUST_WORDS_H

#include <string>

#include "trust.h"

namespace pwd_policy_blocklist {

inline constexpr char kListedPasswordText[] =
    "Error: The password is on a list of passwords known to attackers.";

// "the blocklist /x/list is writable by group or others (mode 0664); make it
// writable by its owner only (chmod 0644 /x/list)", for a failed open_trusted.
std::string describe_trust_problem(const std::string &path, const TrustProblem &problem);

}  // namespace pwd_policy_blocklist

#endif
