// SPDX-License-Identifier: Apache-2.0
// The secret form, for the library's own callers: each function answers as
// the exported function of the same purpose (include/pwd_policy.h).
#ifndef PWD_POLICY_LOGIN_SECRET_FORM_H
#define PWD_POLICY_LOGIN_SECRET_FORM_H

namespace pwd_policy::detail {

// login_secret_encrypt
int secret_encrypt(const char *password, char *output, const char *salt) noexcept;
// login_chk_isgood_secret
int secret_is_good(const char *text) noexcept;
// login_chk_secret_equal
int secret_equal(const char *password, const char *secret) noexcept;

}  // namespace pwd_policy::detail

#endif
