// The history list: a circular, doubly linked list whose link pairs are
// embedded in the record (the head) and in each node (behind the text).
//
// Invariant kept by every helper here: for every link pair l in the list,
// l->next->prev == l and l->prev->next == l; the head's next is the most
// recent entry and its prev the oldest; the list is empty exactly when the
// head's next is the head itself. The record's no_repeat_pwd_idx is kept equal
// to the number of nodes by the callers of these helpers.
//
// None of these helpers takes a lock: the owner lets one thread at a time use
// a record.
#ifndef PWD_POLICY_HISTORY_HISTORY_LIST_H
#define PWD_POLICY_HISTORY_HISTORY_LIST_H

#include <cstddef>

#include "pwd_policy.h"

namespace pwd_policy::detail {

// A node is reached from its links by their fixed place behind the text.
inline constexpr size_t kNodeLinksOffset = offsetof(pwd_policy_history_node, list);
static_assert(kNodeLinksOffset == PWD_POLICY_HISTORY_TEXT_SIZE,
              "a node's links follow its 256-byte text buffer");

inline pwd_policy_history_node *node_of(pwd_policy_list_head *links) noexcept {
    return reinterpret_cast<pwd_policy_history_node *>(reinterpret_cast<char *>(links) -
                                                       kNodeLinksOffset);
}
inline const pwd_policy_history_node *node_of(const pwd_policy_list_head *links) noexcept {
    return reinterpret_cast<const pwd_policy_history_node *>(reinterpret_cast<const char *>(links) -
                                                             kNodeLinksOffset);
}

inline bool list_is_empty(const pwd_policy_list_head &head) noexcept {
    return head.next == &head;
}

// Makes head an empty list.
inline void list_init(pwd_policy_list_head &head) noexcept {
    head.next = &head;
    head.prev = &head;
}

// Links a node that is in no list right after the head: it becomes the most
// recent entry.
inline void list_insert_newest(pwd_policy_list_head &head, pwd_policy_list_head &links) noexcept {
    links.next = head.next;
    links.prev = &head;
    head.next->prev = &links;
    head.next = &links;
}

// Joins the neighbours of a listed node; the node's own links are left as
// they were (the caller wipes or relinks it).
inline void list_unlink(pwd_policy_list_head &links) noexcept {
    links.prev->next = links.next;
    links.next->prev = links.prev;
}

// The oldest entry, or nullptr for an empty list.
inline pwd_policy_history_node *list_oldest(pwd_policy_list_head &head) noexcept {
    return list_is_empty(head) ? nullptr : node_of(head.prev);
}

// Calls visit(node, number) for each entry from the most recent to the oldest,
// numbering from 0, until visit returns false or the walk is back at the head.
// visit must not unlink the node it is given.
template <typename Visit>
void list_walk_newest_first(const pwd_policy_list_head &head, Visit &&visit) {
    int number = 0;
    for (const pwd_policy_list_head *links = head.next; links != &head;
         links = links->next, ++number) {
        if (!visit(*node_of(links), number)) return;
    }
}

}  // namespace pwd_policy::detail

#endif
