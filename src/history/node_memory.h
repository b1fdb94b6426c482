// Taking and returning history nodes. Every node goes through history_malloc
// and history_free, the paths behind pwd_policy_malloc and pwd_policy_free.
#ifndef PWD_POLICY_HISTORY_NODE_MEMORY_H
#define PWD_POLICY_HISTORY_NODE_MEMORY_H

#include <cstddef>

#include "pwd_policy.h"

namespace pwd_policy::detail {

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
