// The SHA-256 form: "$1c$", a 10-character salt, "$", 40 characters mapped
// from PBKDF2-HMAC-SHA256 output, "$". 56 characters; the iteration count is
// not recorded in the text.
#ifndef PWD_POLICY_LOGIN_SHA256_FORM_H
#define PWD_POLICY_LOGIN_SHA256_FORM_H

#include <cstddef>

namespace pwd_policy::detail {

inline constexpr size_t kSha256TextLength = 56;  // without the NUL
inline constexpr size_t kSha256SaltLength = 10;
inline constexpr size_t kSha256SaltPos = 4;

// Writes the SHA-256 form of input with the first 10 characters of salt (or a
// salt drawn from the salt table when salt is NULL) and iter iterations.
// 0 on success; -1 otherwise, output untouched. Logs debug lines.
int login_sha256_encrypt_detail(const char *input, char *output, const char *salt,
                                int iter) noexcept;

// 1 when text has the SHA-256 form's length, fixed characters and character
// set; else 0. Logs debug lines.
int login_chk_isvalid_sha256_pwd(const char *text) noexcept;

}  // namespace pwd_policy::detail

#endif
