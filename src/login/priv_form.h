// SPDX-License-Identifier: Apache-2.0
// The priv form: an offset of two decimal digits, then each password byte
// XORed with its key character as two lower-case hex digits.
#ifndef PWD_POLICY_LOGIN_PRIV_FORM_H
#define PWD_POLICY_LOGIN_PRIV_FORM_H

namespace pwd_policy::detail {

// The encoder needs room for the offset, one pair and the NUL.
inline constexpr int kPrivEncodeMinBuffer = 5;
// The decoding needs room for one character and the NUL.
inline constexpr int kPrivDecodeMinBuffer = 2;

// Decodes a priv-form text into output (size bytes), NUL-terminated, cut to
// size - 1 characters. 7 when written; 0, output untouched, for a NULL
// argument, a buffer below 2 bytes, a text below 4 characters or of odd
// length, or a text that does not begin with two decimal digits. Writes no
// diagnostic.
int login_password_priv_decrypt(const char *text, char *output, int size) noexcept;

// 1 for NULL, the empty text or a text not beginning with '$' (a priv text
// or clear text), else 0: what login_chk_priv_password answers.
int is_priv_text(const char *text) noexcept;

// strtoul(str, NULL, 0) cut to its low 32 bits; 0 for NULL: what
// parse_unsigned answers.
int parse_unsigned_text(const char *str) noexcept;

}  // namespace pwd_policy::detail

#endif
