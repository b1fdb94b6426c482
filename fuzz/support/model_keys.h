// SPDX-License-Identifier: Apache-2.0
// The models' sorting of list keys, compiled without the coverage
// instrumentation (see CMakeLists.txt): it is not under test, and its edges
// and traced comparisons would only add work and features that say nothing
// of the code under test to every run.
#ifndef PWD_POLICY_FUZZ_MODEL_KEYS_H
#define PWD_POLICY_FUZZ_MODEL_KEYS_H

#include <cstdint>
#include <vector>

namespace pwd_policy_fuzz {

// Sorts the keys ascending and drops the repeated ones.
void sort_unique_keys(std::vector<uint64_t> &keys);

}  // namespace pwd_policy_fuzz

#endif
