#include "policy/working_copy_alloc.h"

#include <cstdlib>

namespace pwd_policy::detail {

#ifdef PWD_POLICY_ALLOC_SEAM
namespace {
// Counts down to the allocation that is to fail; 0 when none is.
int allocations_until_failure = 0;
}  // namespace

void fail_nth_working_copy(int nth) noexcept {
    allocations_until_failure = nth > 0 ? nth : 0;
}
#endif

void *allocate_working_copy(size_t size) noexcept {
#ifdef PWD_POLICY_ALLOC_SEAM
    if (allocations_until_failure > 0 && --allocations_until_failure == 0) return nullptr;
#endif
    return std::calloc(size, 1);
}

}  // namespace pwd_policy::detail
