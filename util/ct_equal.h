// SPDX-License-Identifier: Apache-2.0
// Equality of derived or decoded texts in constant time: the time depends on
// the length compared, never on where the texts differ.
#ifndef PWD_POLICY_UTIL_CT_EQUAL_H
#define PWD_POLICY_UTIL_CT_EQUAL_H

#include <openssl/crypto.h>

#include <cstddef>
#include <string_view>

namespace pwd_policy::detail {

// size bytes of a and b, all of them compared.
inline bool ct_equal(const void *a, const void *b, size_t size) noexcept {
    return CRYPTO_memcmp(a, b, size) == 0;
}

// Two texts: the lengths first (a length is no secret), then every byte.
inline bool ct_equal(std::string_view a, std::string_view b) noexcept {
    return a.size() == b.size() && ct_equal(a.data(), b.data(), a.size());
}

}  // namespace pwd_policy::detail

#endif
