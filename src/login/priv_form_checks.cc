// Predicates on priv-form texts.
#include "login/hex_digits.h"
#include "pwd_policy.h"

// Tells the priv form (and clear text) from the '$'-forms; the rest of the
// text is not examined.
extern "C" PWD_POLICY_API int login_chk_priv_password(const char *text) {
    return text == nullptr || text[0] != '$' ? 1 : 0;
}

// Every character a hex digit; the empty text passes.
extern "C" PWD_POLICY_API int login_chk_isvalid_encrypted_pwd(const char *text) {
    if (text == nullptr) return 0;
    for (const char *c = text; *c != '\0'; ++c) {
        if (pwd_policy::detail::hex_digit_value(*c) < 0) return 0;
    }
    return 1;
}
