// SPDX-License-Identifier: Apache-2.0
#include "policy/working_copy_alloc.h"

#include <cstdlib>

namespace pwd_policy::detail {

void *allocate_working_copy(size_t size) noexcept {
    // With one-byte elements, calloc's product of count and size cannot overflow.
    return std::calloc(size, 1);
}

}  // namespace pwd_policy::detail
