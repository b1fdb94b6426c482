// SPDX-License-Identifier: Apache-2.0
#include "policy/checks.h"
#include "policy/password_pair.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace {

using namespace pwd_policy::detail;

// Without a configured minimum, shorter passwords only draw a warning.
constexpr int kDefaultMinSize = 8;

// The length against the minimum read now. An absent password is judged by
// pwd_len alone.
int judge_length(int pwd_len) noexcept {
    const int min_size = get_setting(Setting::kMinSize);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd over min-size chk, pwd min-size(%d), pwd_len(%d)!\n",
                     min_size, pwd_len);
    if (min_size <= 0)
        return pwd_len < kDefaultMinSize ? PWD_POLICY_RESULT_WEAK : PWD_POLICY_RESULT_OK;
    return pwd_len < min_size ? PWD_POLICY_RESULT_TOO_SMALL : PWD_POLICY_RESULT_OK;
}

}  // namespace

namespace pwd_policy::detail {

int check_min_size(const char *pwd_str, int pwd_len) noexcept {
    if (pair_length_matches(pwd_str, pwd_len)) return judge_length(pwd_len);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd over min-size chk para error, pwd_len(%d)!\n", pwd_len);
    return PWD_POLICY_RESULT_PARAM_ILLEGAL;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_over_min_size(const char *pwd_str,
                                                                  int pwd_len) {
    return pwd_policy::detail::check_min_size(pwd_str, pwd_len);
}
