// SPDX-License-Identifier: Apache-2.0
// History nodes and the list they form.
//
// The list: a circular, doubly linked list whose link pairs are embedded in
// the record (the head) and in each node (behind the text).
//
// Invariant kept by every helper here: for every link pair l in the list,
// l->next->prev == l and l->prev->next == l; the head's next is the most
// recent entry and its prev the oldest; the list is empty exactly when the
// head's next is the head itself. The record's no_repeat_pwd_idx is kept equal
// to the number of nodes by the callers of these helpers.
//
// None of these helpers takes a lock: the owner lets one thread at a time use
// a record.
//
// Every node goes through history_malloc and history_free, the paths behind
// pwd_policy_malloc and pwd_policy_free. A node's text is at most 255 bytes,
// always followed by zero bytes to the end of its 256-byte buffer.
#ifndef PWD_POLICY_HISTORY_NODE_H
#define PWD_POLICY_HISTORY_NODE_H

#include <cstddef>
#include <cstring>

#include "pwd_policy.h"

namespace pwd_policy::detail {

// A node is reached from its links by their fixed place behind the text.
inline constexpr size_t kNodeLinksOffset = offsetof(pwd_policy_history_node, list);
static_assert(kNodeLinksOffset == PWD_POLICY_HISTORY_TEXT_SIZE,
              "a node's links follow its 256-byte text buffer");

// Links only ever sit inside a node (never the head, which callers stop at),
// so the step back lands on a properly aligned node; the void* hop says so to
// strict-alignment targets.
inline pwd_policy_history_node *node_of(pwd_policy_list_head *links) noexcept {
    void *node = reinterpret_cast<char *>(links) - kNodeLinksOffset;
    return static_cast<pwd_policy_history_node *>(node);
}
inline const pwd_policy_history_node *node_of(const pwd_policy_list_head *links) noexcept {
    const void *node = reinterpret_cast<const char *>(links) - kNodeLinksOffset;
    return static_cast<const pwd_policy_history_node *>(node);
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

inline constexpr size_t kMaxNodeText = PWD_POLICY_HISTORY_TEXT_SIZE - 1;

// A text the recording functions accept: present, not empty, and short enough
// to keep a terminating zero byte inside the buffer. Reads at most 256 bytes.
inline bool is_recordable_text(const char *text) noexcept {
    return text != nullptr && text[0] != '\0' &&
           strnlen(text, PWD_POLICY_HISTORY_TEXT_SIZE) <= kMaxNodeText;
}

// Copies a recordable text into a node cleared to zero bytes; the zero bytes
// behind it terminate it.
inline void store_text(pwd_policy_history_node &node, const char *text) noexcept {
    std::memcpy(node.pwd, text, strnlen(text, kMaxNodeText));
}

// size bytes from the system allocator, not cleared; nullptr (with its debug
// line) for size 0 or when the allocator fails.
void *history_malloc(size_t size) noexcept;
// Returns memory from history_malloc; nullptr only logs.
void history_free(void *ptr) noexcept;

// A node cleared to zero bytes, or nullptr when no memory could be taken.
pwd_policy_history_node *allocate_node() noexcept;
// Clears a node that leaves the list for reuse: it held a password text, and
// the new text must be followed by zero bytes only.
void wipe_node(pwd_policy_history_node &node) noexcept;
// Wipes a node that is no longer linked and returns it.
void release_node(pwd_policy_history_node *node) noexcept;

}  // namespace pwd_policy::detail

#endif
