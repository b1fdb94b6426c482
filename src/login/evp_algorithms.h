// SPDX-License-Identifier: Apache-2.0
// The OpenSSL algorithms of the stored forms, fetched once per process.
#ifndef PWD_POLICY_LOGIN_EVP_ALGORITHMS_H
#define PWD_POLICY_LOGIN_EVP_ALGORITHMS_H

#include <openssl/evp.h>

namespace pwd_policy::detail {

// Each is fetched on first use, thread-safely, and kept until the library is
// unloaded: an implicit fetch on every call costs more than the cipher work.
// NULL when the provider has no such algorithm; callers turn that into their
// failure result.
const EVP_CIPHER *aes_128_cfb() noexcept;
const EVP_MD *md5() noexcept;
const EVP_MD *sha256() noexcept;

}  // namespace pwd_policy::detail

#endif
