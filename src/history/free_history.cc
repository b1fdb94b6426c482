// Emptying a record's history.
#include "history/history_list.h"
#include "history/node_memory.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"

extern "C" PWD_POLICY_API void pwd_policy_free_no_repeat_pwd_list(pwd_pri_info *info) {
    using namespace pwd_policy::detail;
    if (info == nullptr) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd free_no_repeat para error!\r\n");
        return;
    }
    // A record held at depth 0 keeps whatever the recover path put into it.
    if (info->no_repeat_pwd_ts == 0) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd free_no_repeat no-repeat-ts is zero!\r\n");
        return;
    }
    pwd_policy_list_head &head = info->pwd_info_lst;
    if (list_is_empty(head)) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd free_no_repeat pwd_info_lst is empty!\r\n");
        return;
    }
    // From the most recent to the oldest; each node is wiped before release.
    while (!list_is_empty(head)) {
        pwd_policy_list_head *links = head.next;
        list_unlink(*links);
        release_node(node_of(links));
    }
    list_init(head);
    info->no_repeat_pwd_ts = 0;
    info->no_repeat_pwd_idx = 0;
    info->pwd_time.tv_sec = 0;
    info->pwd_time.tv_usec = 0;
}
