// SPDX-License-Identifier: Apache-2.0
// The allocation-failure program's own malloc family: it forwards to the C
// library's allocator and, while armed, fails the nth allocation and keeps
// track of the blocks taken, so that a test sees what a call left behind.
#ifndef PWD_POLICY_TESTS_HARDENING_FAILING_MALLOC_H
#define PWD_POLICY_TESTS_HARDENING_FAILING_MALLOC_H

#include <cstddef>

namespace pwd_policy_test {

// From now on, allocation number nth (1 is the next) fails; the blocks taken
// are tracked from an empty list.
void arm_failing_malloc(int nth);
// The same, keeping the blocks tracked so far.
void rearm_failing_malloc(int nth);
// Stops counting; true when the armed allocation was reached (and failed).
bool disarm_failing_malloc();
// Blocks allocated while armed and not yet released.
size_t blocks_left();

}  // namespace pwd_policy_test

#endif
