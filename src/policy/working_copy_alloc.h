// The one allocation of the similar check: a zero-filled working copy.
#ifndef PWD_POLICY_POLICY_WORKING_COPY_ALLOC_H
#define PWD_POLICY_POLICY_WORKING_COPY_ALLOC_H

#include <cstddef>

namespace pwd_policy::detail {

// size zero-filled bytes from the heap (release with std::free), or nullptr.
void *allocate_working_copy(size_t size) noexcept;

#ifdef PWD_POLICY_ALLOC_SEAM
// Only in the test variant of the library: the nth working copy allocated from
// now on fails (1 is the next one); 0 lets every allocation through.
void fail_nth_working_copy(int nth) noexcept;
#endif

}  // namespace pwd_policy::detail

#endif
