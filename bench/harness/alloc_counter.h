// SPDX-License-Identifier: Apache-2.0
// Heap allocations counted per thread: the program's malloc family forwards
// to the C library and counts every call that hands out memory.
#ifndef PWD_POLICY_BENCH_ALLOC_COUNTER_H
#define PWD_POLICY_BENCH_ALLOC_COUNTER_H

#include <cstdint>

namespace pwd_policy_bench {

// Allocations (malloc, calloc, realloc, the aligned forms, and so operator
// new and OpenSSL's allocator) made so far by the calling thread.
std::uint64_t allocations_on_this_thread() noexcept;

}  // namespace pwd_policy_bench

#endif
