// SPDX-License-Identifier: Apache-2.0
// Base64 (standard alphabet, '=' padding, one line) through OpenSSL's base64
// BIO filter over a memory BIO.
#ifndef PWD_POLICY_LOGIN_BASE64_BIO_H
#define PWD_POLICY_LOGIN_BASE64_BIO_H

#include <cstddef>

namespace pwd_policy::detail {

// Encodes size bytes into out (capacity bytes, no NUL added). The number of
// characters written, or -1 when the chain fails or the text would need
// capacity characters or more.
int base64_encode(const unsigned char *data, int size, char *out, size_t capacity) noexcept;

// Decodes size characters of base64 text into out, which holds at least size
// bytes. The number of bytes (the result of the read: 0 or less when nothing
// was decoded).
int base64_decode(const char *text, int size, unsigned char *out) noexcept;

}  // namespace pwd_policy::detail

#endif
