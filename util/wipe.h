// SPDX-License-Identifier: Apache-2.0
// The one way a buffer that held a password or key material is cleared.
#ifndef PWD_POLICY_UTIL_WIPE_H
#define PWD_POLICY_UTIL_WIPE_H

#include <openssl/crypto.h>

#include <cstddef>

namespace pwd_policy::detail {

// OPENSSL_cleanse, not memset: a plain store before release may be dropped by
// the compiler. A null or empty buffer is left alone.
inline void wipe(void *data, size_t size) noexcept {
    if (data != nullptr && size > 0) OPENSSL_cleanse(data, size);
}

}  // namespace pwd_policy::detail

#endif
