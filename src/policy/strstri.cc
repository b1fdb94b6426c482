// SPDX-License-Identifier: Apache-2.0
#include <strings.h>

#include <cstring>

#include "policy/checks.h"
#include "policy/settings_view.h"
#include "pwd_policy.h"

namespace pwd_policy::detail {

char *find_ignoring_case(SettingsView settings, const char *str, const char *sub_str) noexcept {
    if (str == nullptr || sub_str == nullptr) return nullptr;
    // str is the password when the user name checks call this: masked.
    PWD_POLICY_DEBUG_FROM(settings, "PWD_POLICY: [str: %s][sub_str: %s]!\n", kDebugMask, sub_str);
    const size_t sub_len = std::strlen(sub_str);
    // strncasecmp stops at the end of str, which then compares unequal; an
    // empty sub_str matches at the first byte of a non-empty str.
    for (const char *at = str; *at != '\0'; ++at) {
        if (::strncasecmp(at, sub_str, sub_len) == 0) return const_cast<char *>(at);
    }
    return nullptr;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API char *pwd_policy_strstri(const char *str, const char *sub_str) {
    return pwd_policy::detail::find_ignoring_case(pwd_policy::detail::SettingsView::files(), str,
                                                  sub_str);
}
