// SPDX-License-Identifier: Apache-2.0
// Replaces src/policy/working_copy_alloc.cc in the seam program: the same
// zero-filled allocation, failing once when told to.
#include "working_copy_alloc_seam.h"

#include <cstdlib>

#include "policy/working_copy_alloc.h"

namespace pwd_policy::detail {
namespace {
// Counts down to the allocation that is to fail; 0 when none is.
int allocations_until_failure = 0;
}  // namespace

void fail_nth_working_copy(int nth) noexcept {
    allocations_until_failure = nth > 0 ? nth : 0;
}

void *allocate_working_copy(size_t size) noexcept {
    if (allocations_until_failure > 0 && --allocations_until_failure == 0) return nullptr;
    return std::calloc(size, 1);
}

}  // namespace pwd_policy::detail
