// SPDX-License-Identifier: Apache-2.0
#include "failing_malloc.h"

#include <cerrno>
#include <cstring>

extern "C" {
// Replaces the program's malloc, calloc, realloc and free, forwarding to glibc's own entry points
// because calling malloc from here would recurse. While armed, each allocating wrapper first asks
// the countdown whether to fail, then records the block it obtained in a fixed table; releasing a
// block clears its slot. Disarming stops both counting and recording but keeps the table, so the
// blocks can be counted afterwards.
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *ptr, size_t size);
void __libc_free(void *ptr);
}

namespace pwd_policy_test {
namespace {

// Plain globals: the allocator runs before any constructor and may not use
// the heap itself. The test program is single-threaded while armed.
bool armed = false;
int countdown = 0;
bool reached = false;
constexpr size_t kTracked = 4096;
void *tracked[kTracked];

bool should_fail() {
    if (!armed) return false;
    // With nth 3 the countdown goes 2, 1, 0 and the third call fails. Later calls take it below
    // zero, so they succeed.
    if (--countdown == 0) {
        reached = true;
        return true;
    }
    return false;
}

void track(void *ptr) {
    if (!armed || ptr == nullptr) return;
    for (void *&slot : tracked)
        if (slot == nullptr) {
            slot = ptr;
            return;
        }
}

void untrack(void *ptr) {
    if (ptr == nullptr) return;
    // Runs even when disarmed, so a block released after the armed stretch is no longer counted as
    // left.
    for (void *&slot : tracked)
        if (slot == ptr) slot = nullptr;
}

}  // namespace

void arm_failing_malloc(int nth) {
    std::memset(tracked, 0, sizeof tracked);
    rearm_failing_malloc(nth);
}

void rearm_failing_malloc(int nth) {
    countdown = nth;
    reached = false;
    armed = true;
}

bool disarm_failing_malloc() {
    armed = false;
    return reached;
}

size_t blocks_left() {
    size_t left = 0;
    for (void *slot : tracked) left += slot != nullptr;
    return left;
}

}  // namespace pwd_policy_test

using namespace pwd_policy_test;

extern "C" void *malloc(size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    void *ptr = __libc_malloc(size);
    track(ptr);
    return ptr;
}

extern "C" void *calloc(size_t count, size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    void *ptr = __libc_calloc(count, size);
    track(ptr);
    return ptr;
}

extern "C" void *realloc(void *old, size_t size) {
    if (should_fail()) {
        errno = ENOMEM;
        return nullptr;
    }
    void *ptr = __libc_realloc(old, size);
    // A failed realloc leaves the old block allocated, so its slot must stay.
    if (ptr != nullptr) {
        untrack(old);
        track(ptr);
    }
    return ptr;
}

extern "C" void free(void *ptr) {
    untrack(ptr);
    __libc_free(ptr);
}
