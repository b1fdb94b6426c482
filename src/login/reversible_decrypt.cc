// SPDX-License-Identifier: Apache-2.0
// One decoder for both reversible forms: a text beginning with '$' is an AES
// form (or no reversible text at all), any other is a priv form.
#include "login/reversible_decrypt.h"

#include "login/aes_form.h"
#include "login/priv_form.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {

int reversible_decrypt(const char *text, char *output, int size) noexcept {
    if (text == nullptr || output == nullptr) return 0;
    if (is_priv_text(text) == 1) return login_password_priv_decrypt(text, output, size);
    return login_password_aes_decrypt(text, output, size);
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int login_password_decrypt(const char *text, char *output, int size) {
    return pwd_policy::detail::reversible_decrypt(text, output, size);
}
