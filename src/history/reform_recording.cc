// Trimming a record down to the configured depth.
#include "history/history_list.h"
#include "history/history_ops.h"
#include "history/node_memory.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace pwd_policy::detail {

void reform_recording(pwd_pri_info *info) noexcept {
    if (info == nullptr) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd reform_recording para error!\r\n");
        return;
    }
    // An absent setting reads -1: every entry goes, and the walk ends at the
    // empty list with the record's depth unchanged.
    const int depth = get_setting(Setting::kNoRepeatTs);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd reform_recording no-repeat-ts(%d)!\n", depth);
    pwd_policy_list_head &head = info->pwd_info_lst;
    while (depth < info->no_repeat_pwd_idx) {
        pwd_policy_history_node *oldest = list_oldest(head);
        if (oldest == nullptr) {
            PWD_POLICY_DEBUG("PWD_POLICY: pwd reform_recording pwd_pri_info is empty.\r\n");
            return;
        }
        list_unlink(oldest->list);
        release_node(oldest);
        --info->no_repeat_pwd_idx;
    }
    info->no_repeat_pwd_ts = depth;
    PWD_POLICY_DEBUG("PWD_POLICY: pwd reform_recording success.\r\n");
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API void pwd_policy_reform_recording_pwd(pwd_pri_info *info) {
    pwd_policy::detail::reform_recording(info);
}
