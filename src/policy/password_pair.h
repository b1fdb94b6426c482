// SPDX-License-Identifier: Apache-2.0
// The password pair: a text that may be absent and the length the caller
// claims for it.
#ifndef PWD_POLICY_POLICY_PASSWORD_PAIR_H
#define PWD_POLICY_POLICY_PASSWORD_PAIR_H

#include <cstring>

namespace pwd_policy::detail {

// False only for a present text whose length differs from pwd_len; an absent
// text is judged by each check on its own terms.
inline bool pair_length_matches(const char *pwd_str, int pwd_len) noexcept {
    if (pwd_str == nullptr) return true;
    // Compare as sizes: a negative pwd_len never matches a real text.
    return pwd_len >= 0 && std::strlen(pwd_str) == static_cast<size_t>(pwd_len);
}

}  // namespace pwd_policy::detail

#endif
