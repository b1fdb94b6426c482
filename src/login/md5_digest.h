// SPDX-License-Identifier: Apache-2.0
// The MD5 digest behind the secret form, for the library's own callers.
#ifndef PWD_POLICY_LOGIN_MD5_DIGEST_H
#define PWD_POLICY_LOGIN_MD5_DIGEST_H

namespace pwd_policy::detail {

// What pwd_policy_md5_password answers: 1 with the 16-byte digest of length
// bytes of data written, 0 for a NULL argument or a failure.
int md5_digest(const unsigned char *data, unsigned int length, unsigned char *digest) noexcept;

}  // namespace pwd_policy::detail

#endif
