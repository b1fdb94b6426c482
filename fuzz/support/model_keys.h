// SPDX-License-Identifier: Apache-2.0
// The models' sorting and merging of list keys, compiled without the coverage
// instrumentation (see CMakeLists.txt): it is not under test, and its edges
// and traced comparisons would only add work and features that say nothing
// of the code under test to every run.
#ifndef PWD_POLICY_FUZZ_MODEL_KEYS_H
#define PWD_POLICY_FUZZ_MODEL_KEYS_H

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace pwd_policy_fuzz {

// Sorts the keys ascending and drops the repeated ones.
void sort_unique_keys(std::vector<uint64_t> &keys);

// Sorts keys that carry an index by key (then index).
void sort_indexed_keys(std::vector<std::pair<uint64_t, size_t>> &keys);

// Merges the ascending keys before middle, each once, with the ascending
// keys from middle on, and drops the repeated ones.
void merge_unique_keys(std::vector<uint64_t> &keys, size_t middle);

}  // namespace pwd_policy_fuzz

#endif
