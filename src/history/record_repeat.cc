// The normal recording: keeps the history at the configured depth, adding a
// node while it is shorter and reusing the oldest once it is full.
#include "history/history_list.h"
#include "history/history_ops.h"
#include "history/node_memory.h"
#include "history/node_text.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace {

using namespace pwd_policy::detail;

// The node for the new text: a fresh one while the history is shorter than
// the depth, else the oldest, unlinked and wiped. nullptr when neither can be
// had; *allocated tells which it was.
pwd_policy_history_node *take_node(pwd_pri_info &info, int depth, bool *allocated) {
    *allocated = info.no_repeat_pwd_idx < depth;
    if (*allocated) {
        pwd_policy_history_node *node = allocate_node();
        if (node == nullptr) PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat malloc fail.\r\n");
        return node;
    }
    PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat reuse old.\r\n");
    pwd_policy_history_node *oldest = list_oldest(info.pwd_info_lst);
    if (oldest == nullptr) {
        // The count says full but the list holds nothing to reuse.
        PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat pwd_info list is empty.\r\n");
        return nullptr;
    }
    list_unlink(oldest->list);
    // A reused node held a password text: wiped, text and links alike.
    wipe_node(*oldest);
    return oldest;
}

}  // namespace

extern "C" PWD_POLICY_API int pwd_policy_record_repeat_pwd(pwd_pri_info *info, const char *pwd) {
    // A text over 255 bytes does not fit a node and is refused like a bad one.
    if (info == nullptr || !is_recordable_text(pwd)) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat para error!\r\n");
        return 0;
    }
    if (get_setting(Setting::kRunning) == 0) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat module is no running!\r\n");
        return record_for_recover(info, pwd);
    }
    const int flag = get_setting(Setting::kNoRepeatFlag);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat no-repeat-ts flag(%d)!\n", flag);
    if (flag == 0) return 0;

    const int depth = get_setting(Setting::kNoRepeatTs);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat no_repeat_pwd_ts(%d).\r\n", depth);
    PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat para no_repeat_pwd_ts(%d).\r\n",
                     info->no_repeat_pwd_ts);
    // The record follows the configured depth lazily, here: a lowered depth
    // trims the oldest entries, a raised one only lets the list grow.
    if (depth < info->no_repeat_pwd_ts) {
        PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat no repeat times is shrink.\r\n");
        reform_recording(info);
    } else if (depth > info->no_repeat_pwd_ts) {
        info->no_repeat_pwd_ts = depth;
    }

    bool allocated = false;
    pwd_policy_history_node *node = take_node(*info, depth, &allocated);
    if (node == nullptr) return 0;
    store_text(*node, pwd);
    list_insert_newest(info->pwd_info_lst, node->list);
    // The count follows the nodes: it grows with a fresh node and stays with a
    // reused one, also when the depth file changed between two reads of this
    // call.
    if (allocated) ++info->no_repeat_pwd_idx;
    PWD_POLICY_DEBUG("PWD_POLICY: pwd record_repeat no_repeat_pwd_idx(%d), password(%s).\r\n",
                     info->no_repeat_pwd_idx, kDebugMask);
    return 1;
}
