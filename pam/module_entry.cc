// SPDX-License-Identifier: Apache-2.0
#include "module_entry.h"

namespace pwd_policy::pam {

// Both helpers here turn PAM_CONV_AGAIN into PAM_INCOMPLETE and pass other failures on unchanged;
// after PAM_SUCCESS the name is neither null nor empty.
int get_user_name(pam_handle_t *pamh, const char **user) {
    const int result = pam_get_user(pamh, user, nullptr);
    if (result != PAM_SUCCESS) return result == PAM_CONV_AGAIN ? PAM_INCOMPLETE : result;
    if (*user == nullptr || **user == '\0') return PAM_USER_UNKNOWN;
    return PAM_SUCCESS;
}

int authtok_result(int result) {
    return result == PAM_CONV_AGAIN ? PAM_INCOMPLETE : result;
}

}  // namespace pwd_policy::pam
