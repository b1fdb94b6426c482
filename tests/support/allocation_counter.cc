// SPDX-License-Identifier: Apache-2.0
#include "allocation_counter.h"

#include <atomic>

#include "log_capture.h"

#if defined(__SANITIZE_ADDRESS__)
#define PWD_POLICY_TEST_ALLOCATOR_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// Clang reports the sanitizer through __has_feature. The test is nested because a preprocessor
// without it could not parse the call.
#define PWD_POLICY_TEST_ALLOCATOR_HOOKS 1
#endif
#endif

#ifdef PWD_POLICY_TEST_ALLOCATOR_HOOKS
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void *,
                                                                             size_t),
                                                         void (*free_hook)(const volatile void *));
#endif

namespace pwd_policy_test {
namespace {

// The hooks run inside the allocator: fixed storage only, no allocation.
constexpr int kMaxRecorded = 64;
// The hooks stay installed, so this flag alone decides whether they record.
std::atomic<bool> counting{false};
size_t sizes[kMaxRecorded];
std::atomic<int> allocation_count{0};
std::atomic<int> release_count{0};

[[maybe_unused]] void on_allocation(const volatile void *, size_t size) {
    if (!counting.load() || inside_log_sink()) return;
    // The count goes on past the storage: after 70 allocations it is 70, with the first 64 sizes
    // kept.
    const int index = allocation_count.fetch_add(1);
    if (index < kMaxRecorded) sizes[index] = size;
}

[[maybe_unused]] void on_release(const volatile void *pointer) {
    // Freeing null releases nothing and is not counted.
    if (pointer == nullptr || !counting.load() || inside_log_sink()) return;
    ++release_count;
}

bool install_hooks() {
#ifdef PWD_POLICY_TEST_ALLOCATOR_HOOKS
    return __sanitizer_install_malloc_and_free_hooks(on_allocation, on_release) != 0;
#else
    return false;
#endif
}

}  // namespace

bool AllocationCounter::available() {
    // Installs the hooks once per process, at the first call.
    static const bool installed = install_hooks();
    return installed;
}

// The counters are cleared before counting starts; without hooks it stays off and both results are
// empty.
AllocationCounter::AllocationCounter() {
    allocation_count = 0;
    release_count = 0;
    counting.store(available());
}

AllocationCounter::~AllocationCounter() {
    stop();
}

void AllocationCounter::stop() {
    counting.store(false);
}

std::vector<size_t> AllocationCounter::allocations() {
    // Must come before the vector is built, or its own allocation would be counted.
    stop();
    const int count = allocation_count.load();
    // Sizes past the recorded ones read as 0.
    std::vector<size_t> result(static_cast<size_t>(count), 0);
    for (int i = 0; i < count && i < kMaxRecorded; ++i) result[static_cast<size_t>(i)] = sizes[i];
    return result;
}

int AllocationCounter::releases() {
    stop();
    return release_count.load();
}

}  // namespace pwd_policy_test
