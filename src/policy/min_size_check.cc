// SPDX-License-Identifier: Apache-2.0
#include "policy/checks.h"
#include "policy/password_pair.h"
#include "policy/settings_view.h"
#include "pwd_policy.h"

namespace {

using namespace pwd_policy::detail;

// Without a configured minimum, shorter passwords only draw a warning.
constexpr int kDefaultMinSize = 8;

// The length against the minimum read now. An absent password is judged by
// pwd_len alone.
int judge_length(SettingsView settings, int pwd_len) noexcept {
    const int min_size = settings.min_size();
    PWD_POLICY_DEBUG_FROM(settings,
                          "PWD_POLICY: pwd over min-size chk, pwd min-size(%d), pwd_len(%d)!\n",
                          min_size, pwd_len);
    // Zero and -1 both mean that no minimum is configured: 7 bytes then give the weak result and 8
    // pass, but nothing is rejected for its length.
    if (min_size <= 0)
        return pwd_len < kDefaultMinSize ? PWD_POLICY_RESULT_WEAK : PWD_POLICY_RESULT_OK;
    // Once a minimum is set, the default of 8 no longer counts: with a minimum of 4, a length of 4
    // passes without a warning and 3 is rejected.
    return pwd_len < min_size ? PWD_POLICY_RESULT_TOO_SMALL : PWD_POLICY_RESULT_OK;
}

}  // namespace

namespace pwd_policy::detail {

int check_min_size(SettingsView settings, const char *pwd_str, int pwd_len) noexcept {
    // A null text gets through with whatever length is claimed, so null with 12 passes a minimum
    // of 10; it is the strength check that refuses null.
    if (pair_length_matches(pwd_str, pwd_len)) return judge_length(settings, pwd_len);
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: pwd over min-size chk para error, pwd_len(%d)!\n",
                          pwd_len);
    return PWD_POLICY_RESULT_PARAM_ILLEGAL;
}

int check_min_size(const pwd_policy_settings *settings, const char *pwd_str, int pwd_len) noexcept {
    const std::optional<SettingsView> view = view_of(settings);
    // An empty view ends here without a debug line, since there is no valid struct to take the
    // debug switch from.
    return view ? check_min_size(*view, pwd_str, pwd_len) : PWD_POLICY_RESULT_PARAM_ILLEGAL;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_over_min_size(const char *pwd_str,
                                                                  int pwd_len) {
    return pwd_policy::detail::check_min_size(pwd_policy::detail::SettingsView::files(), pwd_str,
                                              pwd_len);
}

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_over_min_size_with_settings(
    const pwd_policy_settings *settings, const char *pwd_str, int pwd_len) {
    return pwd_policy::detail::check_min_size(settings, pwd_str, pwd_len);
}
