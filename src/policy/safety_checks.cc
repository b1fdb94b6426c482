// SPDX-License-Identifier: Apache-2.0
// The composite checks: the size check, the similar check (with a user name)
// and the strength check in this order. The first rejection decides; warnings
// are folded into one and reported only when nothing rejects.
#include "policy/checks.h"
#include "policy/password_pair.h"
#include "policy/settings_view.h"
#include "pwd_policy.h"

namespace {

// Counts the weak result alone, so the 7 of a similar check that could not allocate does not turn
// into a warning.
bool warned(int result) {
    return result == PWD_POLICY_RESULT_WEAK;
}

}  // namespace

namespace pwd_policy::detail {

int check_safety(const char *pwd_str, int pwd_len) noexcept {
    const SettingsView settings = SettingsView::files();
    // A null password gets past this test, yet never ends as OK: the size check may reject its
    // claimed length, and otherwise the strength check returns too simple.
    if (!pair_length_matches(pwd_str, pwd_len)) {
        PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd safety chk para error, pwd_len(%d)!\n",
                              pwd_len);
        return PWD_POLICY_RESULT_PARAM_ILLEGAL;
    }
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd safety chk pwd_str(%s), pwd_len(%d)!\n",
                          masked(pwd_str), pwd_len);
    // Neither sub-check can give 7 here: both test the length as above.
    const int size = check_min_size(settings, pwd_str, pwd_len);
    if (size == PWD_POLICY_RESULT_TOO_SMALL) return size;
    const int strength = check_strength(settings, pwd_str, pwd_len);
    if (strength == PWD_POLICY_RESULT_TOO_SIMPLE) return strength;
    // With no minimum configured, Abcdef1 has 7 bytes and draws a size warning; its upper-case,
    // lower-case and digit classes satisfy the strength check, and the answer is weak.
    return warned(size) || warned(strength) ? PWD_POLICY_RESULT_WEAK : PWD_POLICY_RESULT_OK;
}

// The user name comes before the password here, but check_similar_to_username takes the password
// first. Both are const char pointers, so the compiler does not notice a swap.
int check_safety_with_username(SettingsView settings, const char *username_str, const char *pwd_str,
                               int pwd_len) noexcept {
    // Only a null user name is refused; an empty one goes on to the similar check.
    if (username_str == nullptr || !pair_length_matches(pwd_str, pwd_len)) {
        PWD_POLICY_DEBUG_FROM(settings,
                              "PWD_POLICY: pwd safety_with_username chk para error, pwd_len(%d)!\n",
                              pwd_len);
        return PWD_POLICY_RESULT_PARAM_ILLEGAL;
    }
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd safety_with_username chk username_str(%s)!\n",
                          username_str);
    PWD_POLICY_DEBUG_FROM(settings,
                          "PWD_POLICY: pwd safety_with_username chk pwd_str(%s), pwd_len(%d)!\n",
                          masked(pwd_str), pwd_len);
    const int size = check_min_size(settings, pwd_str, pwd_len);
    if (size == PWD_POLICY_RESULT_TOO_SMALL) return size;
    // A similar check that could not allocate its copies (7) counts as passed.
    const int similar = check_similar_to_username(settings, pwd_str, username_str);
    // The weak result falls through, so that a later strength rejection can still take precedence
    // over it. Under files() the similar and strength checks each read the strong flag themselves,
    // and a file changed in between can give them different values.
    if (similar == PWD_POLICY_RESULT_SAME_TO_USERNAME ||
        similar == PWD_POLICY_RESULT_SIMILAR_TO_USERNAME)
        return similar;
    const int strength = check_strength(settings, pwd_str, pwd_len);
    if (strength == PWD_POLICY_RESULT_TOO_SIMPLE) return strength;
    // Example with a minimum of 8 and the strong flag off: user bob and password Bobcat123 pass on
    // size (9) and strength (three classes), but the folded name is found in the password, so the
    // result is weak.
    return warned(size) || warned(similar) || warned(strength) ? PWD_POLICY_RESULT_WEAK
                                                               : PWD_POLICY_RESULT_OK;
}

int check_safety_with_username(const pwd_policy_settings *settings, const char *username_str,
                               const char *pwd_str, int pwd_len) noexcept {
    const std::optional<SettingsView> view = view_of(settings);
    // A null struct or an unknown size is reported before the user name or password is looked at.
    return view ? check_safety_with_username(*view, username_str, pwd_str, pwd_len)
                : PWD_POLICY_RESULT_PARAM_ILLEGAL;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_safety(const char *pwd_str, int pwd_len) {
    return pwd_policy::detail::check_safety(pwd_str, pwd_len);
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_safety_with_username(const char *username_str,
                                                                      const char *pwd_str,
                                                                      int pwd_len) {
    return pwd_policy::detail::check_safety_with_username(pwd_policy::detail::SettingsView::files(),
                                                          username_str, pwd_str, pwd_len);
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_safety_with_username_with_settings(
    const pwd_policy_settings *settings, const char *username_str, const char *pwd_str,
    int pwd_len) {
    return pwd_policy::detail::check_safety_with_username(settings, username_str, pwd_str, pwd_len);
}
