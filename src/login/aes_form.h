// SPDX-License-Identifier: Apache-2.0
// The AES form: "$10$", the table index as three hex digits, '$', the
// AES-128-CFB ciphertext of the password in base64, '$'.
#ifndef PWD_POLICY_LOGIN_AES_FORM_H
#define PWD_POLICY_LOGIN_AES_FORM_H

#include <cstddef>
#include <optional>

#include "login/aes_cfb.h"
#include "login/builtin_tables.h"

namespace pwd_policy::detail {

inline constexpr char kAesPrefix[] = "$10$";
inline constexpr size_t kAesPrefixSize = 4;
// The prefix, the three index digits and '$' before the base64.
inline constexpr size_t kAesHeadSize = 8;
// The head and the closing '$'.
inline constexpr size_t kAesFrameSize = 9;
// The encoder picks indexes modulo this; the form check accepts one more.
inline constexpr unsigned kAesEncoderIndexes = 1024;
inline constexpr unsigned kAesMaxIndex = 1024;
// Working buffers; an AES form (or its base64 part) must stay below this.
inline constexpr size_t kAesWorkSize = 512;

static_assert(kAesMaxIndex + kAesKeySize <= kAesTableSize,
              "every accepted index leaves a whole key and IV inside the tables");

// The length of the AES form of a password of `length` bytes, without NUL.
constexpr size_t aes_text_length(size_t length) noexcept {
    return (length + 2) / 3 * 4 + kAesFrameSize;
}

// The key and the IV at a table index (0..1024): 16 characters each.
inline const unsigned char *aes_key_at(unsigned index) noexcept {
    return reinterpret_cast<const unsigned char *>(aes_key_table().data() + index);
}
inline const unsigned char *aes_iv_at(unsigned index) noexcept {
    return reinterpret_cast<const unsigned char *>(aes_iv_table().data() + index);
}

// The table index of a text with the frame of an AES form; nothing for any
// other text. The base64 part is not examined.
std::optional<unsigned> aes_text_index(const char *text) noexcept;

// Decodes an AES-form text into output (size bytes), NUL-terminated. 7 when
// written; 0, output untouched, when the text fails the form check, its
// base64 part is 512 characters or more or decodes to nothing, the cipher
// fails, or the clear text is not shorter than size. Writes no diagnostic.
int login_password_aes_decrypt(const char *text, char *output, int size) noexcept;

}  // namespace pwd_policy::detail

#endif
