// The text of a history node: at most 255 bytes, always followed by zero
// bytes to the end of its 256-byte buffer.
#ifndef PWD_POLICY_HISTORY_NODE_TEXT_H
#define PWD_POLICY_HISTORY_NODE_TEXT_H

#include <cstring>

#include "pwd_policy.h"

namespace pwd_policy::detail {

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

}  // namespace pwd_policy::detail

#endif
