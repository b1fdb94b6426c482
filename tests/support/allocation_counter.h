// SPDX-License-Identifier: Apache-2.0
// Counts the heap allocations that the code under test makes, leaving out
// those of the log capture. Only a sanitizer build sees every allocation of
// the process (through its allocator's hooks); elsewhere available() is false.
#ifndef PWD_POLICY_TESTS_ALLOCATION_COUNTER_H
#define PWD_POLICY_TESTS_ALLOCATION_COUNTER_H

#include <cstddef>
#include <vector>

namespace pwd_policy_test {

class AllocationCounter {
  public:
    static bool available();

    // Counts from now on (one counter at a time).
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter &) = delete;
    AllocationCounter &operator=(const AllocationCounter &) = delete;

    void stop();
    // Both stop the counting first (their own results use the heap).
    // Sizes of the allocations, in order.
    std::vector<size_t> allocations();
    int releases();
};

}  // namespace pwd_policy_test

#endif
