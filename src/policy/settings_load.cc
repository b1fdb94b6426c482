// SPDX-License-Identifier: Apache-2.0
// The settings of the checks with explicit settings, read from the env files
// at once: for a caller that wants one consistent snapshot.
#include "policy/checks.h"
#include "policy/settings_view.h"
#include "pwd_policy.h"
#include "settings/getters.h"

namespace pwd_policy::detail {

int load_settings(pwd_policy_settings *settings) noexcept {
    if (!settings_size_known(settings)) return -1;
    settings->min_size = get_setting(Setting::kMinSize);
    settings->strong = get_setting(Setting::kStrongFlag);
    settings->printable = get_setting(Setting::kPrintableFlag);
    settings->debug_api = get_setting(Setting::kApiDebugFlag);
    settings->debug_msg = get_setting(Setting::kMsgDebugFlag);
    return 0;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_settings_load(pwd_policy_settings *settings) {
    return pwd_policy::detail::load_settings(settings);
}
