// SPDX-License-Identifier: Apache-2.0
// The repeat check: is a candidate one of the most recent history entries?
#include "ct_equal.h"
#include "history/node.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace {

using namespace pwd_policy::detail;

// Exact, case-sensitive comparison up to the terminating zero byte. A node
// text is 256 bytes padded with zeros, so comparing the candidate's length
// plus its terminator never reads past either; a candidate over 255 bytes
// cannot equal any entry.
bool text_equals(const pwd_policy_history_node &node, const char *candidate, size_t length) {
    return length <= kMaxNodeText && ct_equal(node.pwd, candidate, length + 1);
}

}  // namespace

extern "C" PWD_POLICY_API int pwd_policy_chk_pwd_is_repeat_pwd(pwd_pri_info *info,
                                                               const char *pwd) {
    if (info == nullptr || pwd == nullptr || pwd[0] == '\0') {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd is_repeat_pwd chk para error!\r\n");
        return 0;
    }
    const int flag = get_setting(Setting::kNoRepeatFlag);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd is_repeat_pwd chk no-repeat-ts flag(%d)!\n", flag);
    if (flag == 0) return 0;
    const pwd_policy_list_head &head = info->pwd_info_lst;
    if (list_is_empty(head)) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd is_repeat_pwd chk list is empty.\n");
        return 0;
    }
    const int depth = get_setting(Setting::kNoRepeatTs);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd is_repeat_pwd chk no-repeat-ts(%d)!\n", depth);
    // Entries from the recover path may outnumber the configured depth: then
    // only the most recent ones, as many as the depth, count.
    const bool limited = info->no_repeat_pwd_idx > depth;
    const size_t length = strnlen(pwd, PWD_POLICY_HISTORY_TEXT_SIZE);

    bool repeated = false;
    list_walk_newest_first(head, [&](const pwd_policy_history_node &node, int number) {
        // The entry line comes before the limit test, so a limit L gives L + 1
        // of them.
        PWD_POLICY_DEBUG("PWD_POLICY: pwd is_repeat_pwd chk pwd(%s).\r\n", kDebugMask);
        if (limited && number >= depth) return false;
        repeated = text_equals(node, pwd, length);
        return !repeated;
    });
    if (repeated) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd is_repeat_pwd chk is repeat pwd.\r\n");
        return 1;
    }
    PWD_POLICY_DEBUG("PWD_POLICY: pwd is_repeat_pwd chk is no repeat pwd.\r\n");
    return 0;
}
