// SPDX-License-Identifier: Apache-2.0
// The composite checks: the size check, the similar check (with a user name)
// and the strength check in this order. The first rejection decides; warnings
// are folded into one and reported only when nothing rejects.
#include "policy/checks.h"
#include "policy/password_pair.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"

namespace {

bool warned(int result) {
    return result == PWD_POLICY_RESULT_WEAK;
}

}  // namespace

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_safety(const char *pwd_str, int pwd_len) {
    using namespace pwd_policy::detail;
    if (!pair_length_matches(pwd_str, pwd_len)) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd safety chk para error, pwd_len(%d)!\n", pwd_len);
        return PWD_POLICY_RESULT_PARAM_ILLEGAL;
    }
    PWD_POLICY_DEBUG("PWD_POLICY: pwd safety chk pwd_str(%s), pwd_len(%d)!\n", masked(pwd_str),
                     pwd_len);
    // Neither sub-check can give 7 here: both test the length as above.
    const int size = check_min_size(pwd_str, pwd_len);
    if (size == PWD_POLICY_RESULT_TOO_SMALL) return size;
    const int strength = check_strength(pwd_str, pwd_len);
    if (strength == PWD_POLICY_RESULT_TOO_SIMPLE) return strength;
    return warned(size) || warned(strength) ? PWD_POLICY_RESULT_WEAK : PWD_POLICY_RESULT_OK;
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_safety_with_username(const char *username_str,
                                                                      const char *pwd_str,
                                                                      int pwd_len) {
    using namespace pwd_policy::detail;
    if (username_str == nullptr || !pair_length_matches(pwd_str, pwd_len)) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd safety_with_username chk para error, pwd_len(%d)!\n",
                         pwd_len);
        return PWD_POLICY_RESULT_PARAM_ILLEGAL;
    }
    PWD_POLICY_DEBUG("PWD_POLICY: pwd safety_with_username chk username_str(%s)!\n", username_str);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd safety_with_username chk pwd_str(%s), pwd_len(%d)!\n",
                     masked(pwd_str), pwd_len);
    const int size = check_min_size(pwd_str, pwd_len);
    if (size == PWD_POLICY_RESULT_TOO_SMALL) return size;
    // A similar check that could not allocate its copies (7) counts as passed.
    const int similar = check_similar_to_username(pwd_str, username_str);
    if (similar == PWD_POLICY_RESULT_SAME_TO_USERNAME ||
        similar == PWD_POLICY_RESULT_SIMILAR_TO_USERNAME)
        return similar;
    const int strength = check_strength(pwd_str, pwd_len);
    if (strength == PWD_POLICY_RESULT_TOO_SIMPLE) return strength;
    return warned(size) || warned(similar) || warned(strength) ? PWD_POLICY_RESULT_WEAK
                                                               : PWD_POLICY_RESULT_OK;
}
