// SPDX-License-Identifier: Apache-2.0
// AES-128 in CFB-128 mode through EVP.
#ifndef PWD_POLICY_LOGIN_AES_CFB_H
#define PWD_POLICY_LOGIN_AES_CFB_H

#include <cstddef>

namespace pwd_policy::detail {

inline constexpr size_t kAesKeySize = 16;
inline constexpr size_t kAesIvSize = 16;

enum class CipherDirection { kDecrypt = 0, kEncrypt = 1 };

// Runs size bytes from in to out (size bytes; CFB needs no block
// completion). False when the cipher is unavailable or any step fails; out
// may then hold part of a result. The cipher context, which holds the key
// schedule, is cleared and freed on every path.
bool aes_128_cfb_crypt(const unsigned char *key, const unsigned char *iv, const unsigned char *in,
                       size_t size, unsigned char *out, CipherDirection direction) noexcept;

}  // namespace pwd_policy::detail

#endif
