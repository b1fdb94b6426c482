// SPDX-License-Identifier: Apache-2.0
// The user name checks: the same check (the name anywhere, ignoring case, only
// under the strong policy) and the similar check (an exact copy told apart from
// a password that merely contains the name).
#include <cstring>

#include "policy/checks.h"
#include "policy/settings_view.h"
#include "policy/working_copy_alloc.h"
#include "pwd_policy.h"
#include "wiped_buffer.h"

namespace {

using pwd_policy::detail::allocate_working_copy;
using pwd_policy::detail::SettingsView;
using pwd_policy::detail::WipedHeapBuffer;

// A zero-filled heap copy of text, one byte longer than the text, with 'A'
// to 'Z' folded to 'a' to 'z' and every other byte kept (ASCII only, so the
// locale never decides what matches). Wiped and released on every path: the
// password's copy is a secret. Empty when the working copy cannot be
// allocated.
WipedHeapBuffer folded_copy(const char *text) noexcept {
    const size_t size = std::strlen(text) + 1;
    WipedHeapBuffer copy(allocate_working_copy(size), size);
    if (!copy.valid()) return copy;
    char *at = copy.data();
    for (const char *from = text; *from != '\0'; ++from, ++at) {
        *at = *from >= 'A' && *from <= 'Z' ? static_cast<char>(*from + ('a' - 'A')) : *from;
    }
    return copy;
}

// Steps shared by both checks: the arguments and the strong flag. Returns
// false with the check's result in *result when the check ends here.
bool check_arguments_then_read_strong_flag(SettingsView settings, const char *pwd_str,
                                           const char *username_str, int *result,
                                           int *strong) noexcept {
    if (username_str == nullptr) {
        PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd same to username chk username is null!\n");
        *result = PWD_POLICY_RESULT_PARAM_ILLEGAL;
        return false;
    }
    // An absent password is left to the size and strength checks.
    if (pwd_str == nullptr) {
        PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd same to username chk password is null!\n");
        *result = PWD_POLICY_RESULT_OK;
        return false;
    }
    *strong = settings.strong();
    PWD_POLICY_DEBUG_FROM(
        settings, "PWD_POLICY: pwd same to username chk strong enable flag(%d)!\n", *strong);
    return true;
}

}  // namespace

namespace pwd_policy::detail {

int check_similar_to_username(SettingsView settings, const char *pwd_str,
                              const char *username_str) noexcept {
    int result = PWD_POLICY_RESULT_OK;
    int strong = 0;
    if (!check_arguments_then_read_strong_flag(settings, pwd_str, username_str, &result, &strong))
        return result;
    PWD_POLICY_DEBUG_FROM(settings,
                          "PWD_POLICY: pwd same to username chk pwd_str(%s), username_str(%s)!\n",
                          kDebugMask, username_str);
    // With the strong flag off either finding is only a warning.
    if (std::strcmp(pwd_str, username_str) == 0)
        return strong == 1 ? PWD_POLICY_RESULT_SAME_TO_USERNAME : PWD_POLICY_RESULT_WEAK;

    const WipedHeapBuffer pwd_copy = folded_copy(pwd_str);
    if (!pwd_copy.valid()) {
        PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: malloc pwd str[%s] fail!\n", kDebugMask);
        return PWD_POLICY_RESULT_PARAM_ILLEGAL;
    }
    const WipedHeapBuffer username_copy = folded_copy(username_str);
    if (!username_copy.valid()) {
        PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: malloc username str[%s] fail!\n",
                              username_str);
        return PWD_POLICY_RESULT_PARAM_ILLEGAL;
    }
    // An empty user name is found in every password.
    if (std::strstr(pwd_copy.data(), username_copy.data()) == nullptr) return PWD_POLICY_RESULT_OK;
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd str[%s] include username str[%s]!\n",
                          kDebugMask, username_str);
    return strong == 1 ? PWD_POLICY_RESULT_SIMILAR_TO_USERNAME : PWD_POLICY_RESULT_WEAK;
}

int check_similar_to_username(const pwd_policy_settings *settings, const char *pwd_str,
                              const char *username_str) noexcept {
    const std::optional<SettingsView> view = view_of(settings);
    return view ? check_similar_to_username(*view, pwd_str, username_str)
                : PWD_POLICY_RESULT_PARAM_ILLEGAL;
}

int check_same_to_username(const char *pwd_str, const char *username_str) noexcept {
    const SettingsView settings = SettingsView::files();
    int result = PWD_POLICY_RESULT_OK;
    int strong = 0;
    if (!check_arguments_then_read_strong_flag(settings, pwd_str, username_str, &result, &strong))
        return result;
    if (strong != 1) return PWD_POLICY_RESULT_OK;
    PWD_POLICY_DEBUG_FROM(settings,
                          "PWD_POLICY: pwd same to username chk pwd_str(%s), username_str(%s)!\n",
                          kDebugMask, username_str);
    return find_ignoring_case(settings, pwd_str, username_str) != nullptr
               ? PWD_POLICY_RESULT_SAME_TO_USERNAME
               : PWD_POLICY_RESULT_OK;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_same_to_username(const char *pwd_str,
                                                                     const char *username_str) {
    return pwd_policy::detail::check_same_to_username(pwd_str, username_str);
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_similar_to_username(const char *pwd_str,
                                                                        const char *username_str) {
    return pwd_policy::detail::check_similar_to_username(pwd_policy::detail::SettingsView::files(),
                                                         pwd_str, username_str);
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_similar_to_username_with_settings(
    const pwd_policy_settings *settings, const char *pwd_str, const char *username_str) {
    return pwd_policy::detail::check_similar_to_username(settings, pwd_str, username_str);
}
