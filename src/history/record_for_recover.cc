// The recover path: an unconditional append, used for saved data and for
// recordings made before the policy module runs.
#include "history/history_list.h"
#include "history/history_ops.h"
#include "history/node_memory.h"
#include "history/node_text.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"

namespace pwd_policy::detail {

int record_for_recover(pwd_pri_info *info, const char *text) noexcept {
    // A text over 255 bytes does not fit a node and is refused like a bad one.
    if (info == nullptr || !is_recordable_text(text)) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat recover para error!\r\n");
        return 0;
    }
    pwd_policy_history_node *node = allocate_node();
    if (node == nullptr) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat recover malloc fail.\r\n");
        return 0;
    }
    store_text(*node, text);
    list_insert_newest(info->pwd_info_lst, node->list);
    // No depth applies here: the count may grow past no_repeat_pwd_ts.
    ++info->no_repeat_pwd_idx;
    PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat recover no_repeat_pwd_idx(%d).\r\n",
                     info->no_repeat_pwd_idx);
    return 1;
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_record_repeat_pwd_for_recover_data(pwd_pri_info *info,
                                                                            const char *pwd) {
    return pwd_policy::detail::record_for_recover(info, pwd);
}
