// SPDX-License-Identifier: Apache-2.0
// The one allocation of the similar check: a zero-filled working copy. Its
// own object file, so that a test program can link a replacement that fails
// on request.
#ifndef PWD_POLICY_POLICY_WORKING_COPY_ALLOC_H
#define PWD_POLICY_POLICY_WORKING_COPY_ALLOC_H

#include <cstddef>

namespace pwd_policy::detail {

// size zero-filled bytes from the heap (release with std::free), or nullptr.
void *allocate_working_copy(size_t size) noexcept;

}  // namespace pwd_policy::detail

#endif
