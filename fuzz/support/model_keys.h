// SPDX-License-Identifier: Apache-2.0
// The models' sorting, merging and scanning of list keys, compiled without
// the coverage instrumentation (see CMakeLists.txt): it is not under test,
// and its edges and traced comparisons would only add work and features
// that say nothing of the code under test to every run.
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

// Which of the wanted keys (ascending, each once) the count keys of a body
// hold, by one linear scan of the body: held[i] is 1 when wanted[i] is one
// of them. The model of a lookup shares no search with the list's own.
void scan_body(const uint64_t *body, uint64_t count, const std::vector<uint64_t> &wanted,
               std::vector<unsigned char> &held);

}  // namespace pwd_policy_fuzz

#endif
