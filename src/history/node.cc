// SPDX-License-Identifier: Apache-2.0
// pwd_policy_malloc and pwd_policy_free, and the node helpers built on them.
#include "history/node.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "settings/debug_log.h"
#include "wiped_buffer.h"

namespace pwd_policy::detail {

// Gives the exported allocation functions and the history nodes one common path to the system
// allocator. A node starts zeroed in allocate_node and ends in release_node, which wipes it before
// freeing; wipe_node alone readies an unlinked node for reuse.
void *history_malloc(size_t size) noexcept {
    if (size == 0) {
        PWD_POLICY_DEBUG("PWD_POLICY: malloc error size is zero!\n");
        return nullptr;
    }
    void *memory = std::malloc(size);
    if (memory == nullptr) {
        // The size is printed narrowed to 32 bits.
        PWD_POLICY_DEBUG("PWD_POLICY: malloc failed size is %d!\n",
                         static_cast<int>(static_cast<int32_t>(size)));
    }
    return memory;
}

void history_free(void *ptr) noexcept {
    if (ptr == nullptr) {
        PWD_POLICY_DEBUG("PWD_POLICY: free error ptr is null!\n");
        return;
    }
    std::free(ptr);
}

pwd_policy_history_node *allocate_node() noexcept {
    auto *node =
        static_cast<pwd_policy_history_node *>(history_malloc(sizeof(pwd_policy_history_node)));
    // store_text copies no terminator, so these zero bytes are what end the text.
    if (node != nullptr) std::memset(node, 0, sizeof *node);
    return node;
}

void wipe_node(pwd_policy_history_node &node) noexcept {
    // Clears the links too, so the node must be unlinked first.
    wipe(&node, sizeof node);
}

void release_node(pwd_policy_history_node *node) noexcept {
    // Null skips the wipe but still reaches history_free, which logs it.
    if (node != nullptr) wipe_node(*node);
    history_free(node);
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API void *pwd_policy_malloc(size_t size) {
    return pwd_policy::detail::history_malloc(size);
}

// Receives no size and wipes nothing, unlike release_node.
extern "C" PWD_POLICY_API void pwd_policy_free(void *ptr) {
    pwd_policy::detail::history_free(ptr);
}
