// SPDX-License-Identifier: Apache-2.0
// Replaces the malloc family for the whole process (the program exports these
// symbols, so the library and libcrypto resolve to them) and forwards to the
// C library's own entry points. Counting is a thread-local increment: no lock,
// no allocation, nothing that would disturb a thread-scaling run.
#include "alloc_counter.h"

#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(std::size_t size);
void *__libc_calloc(std::size_t count, std::size_t size);
void *__libc_realloc(void *block, std::size_t size);
void *__libc_memalign(std::size_t alignment, std::size_t size);
void __libc_free(void *block);
// Declared by <malloc.h> and <stdlib.h> only under feature macros.
void *memalign(std::size_t alignment, std::size_t size);
int posix_memalign(void **out, std::size_t alignment, std::size_t size);
}

namespace pwd_policy_bench {
namespace {
thread_local std::uint64_t t_allocations = 0;
}  // namespace

std::uint64_t allocations_on_this_thread() noexcept {
    return t_allocations;
}

}  // namespace pwd_policy_bench

using pwd_policy_bench::t_allocations;

extern "C" {

void *malloc(std::size_t size) {
    ++t_allocations;
    return __libc_malloc(size);
}

void *calloc(std::size_t count, std::size_t size) {
    ++t_allocations;
    return __libc_calloc(count, size);
}

void *realloc(void *block, std::size_t size) {
    ++t_allocations;
    return __libc_realloc(block, size);
}

void *memalign(std::size_t alignment, std::size_t size) {
    ++t_allocations;
    return __libc_memalign(alignment, size);
}

void *aligned_alloc(std::size_t alignment, std::size_t size) {
    ++t_allocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void **out, std::size_t alignment, std::size_t size) {
    if (alignment < sizeof(void *) || (alignment & (alignment - 1)) != 0) return EINVAL;
    ++t_allocations;
    void *block = __libc_memalign(alignment, size);
    if (block == nullptr) return ENOMEM;
    *out = block;
    return 0;
}

void free(void *block) {
    __libc_free(block);
}

}  // extern "C"
