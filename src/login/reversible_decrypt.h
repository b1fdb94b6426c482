// SPDX-License-Identifier: Apache-2.0
// The decoder of both reversible forms, for the library's own callers.
#ifndef PWD_POLICY_LOGIN_REVERSIBLE_DECRYPT_H
#define PWD_POLICY_LOGIN_REVERSIBLE_DECRYPT_H

namespace pwd_policy::detail {

// What login_password_decrypt answers: a text beginning with '$' is decoded
// as an AES form, any other as a priv form.
int reversible_decrypt(const char *text, char *output, int size) noexcept;

}  // namespace pwd_policy::detail

#endif
