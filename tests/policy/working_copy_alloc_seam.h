// SPDX-License-Identifier: Apache-2.0
// The test program's working-copy allocator, linked in place of the
// library's: it fails on request.
#ifndef PWD_POLICY_TESTS_POLICY_WORKING_COPY_ALLOC_SEAM_H
#define PWD_POLICY_TESTS_POLICY_WORKING_COPY_ALLOC_SEAM_H

namespace pwd_policy::detail {

// The nth working copy allocated from now on fails (1 is the next one); 0
// lets every allocation through.
void fail_nth_working_copy(int nth) noexcept;

}  // namespace pwd_policy::detail

#endif
