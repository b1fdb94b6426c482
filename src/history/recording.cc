// SPDX-License-Identifier: Apache-2.0
// Recording into a record's history and emptying it: the normal recording
// (kept at the configured depth, adding a node while the history is shorter
// and reusing the oldest once it is full), the recover path, the trim to a
// lowered depth and the release of every node.
#include "history/node.h"
#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/getters.h"

namespace {

using namespace pwd_policy::detail;

// The recover path: an unconditional append, used for saved data and for
// recordings made before the policy module runs. 1 when recorded, else 0.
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

// Trims the oldest entries down to the configured depth and adopts it.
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

extern "C" PWD_POLICY_API int pwd_policy_record_repeat_pwd_for_recover_data(pwd_pri_info *info,
                                                                            const char *pwd) {
    return record_for_recover(info, pwd);
}

extern "C" PWD_POLICY_API void pwd_policy_reform_recording_pwd(pwd_pri_info *info) {
    reform_recording(info);
}

// Emptying a record's history.
extern "C" PWD_POLICY_API void pwd_policy_free_no_repeat_pwd_list(pwd_pri_info *info) {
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
