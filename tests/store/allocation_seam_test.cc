// SPDX-License-Identifier: Apache-2.0
// The change flow with each heap allocation of the library, of OpenSSL and of
// the C library failing in turn (the program's own malloc family,
// tests/hardening/failing_malloc.cc): the library's history record gives
// kNoMemory, the derivation of the history text kEncodeFailed, and whatever
// fails, the store stays as it was. The store's own C++ containers take
// their memory past the seam (operator new below): a std::bad_alloc is no
// outcome of the flow.
#include <cstdio>
#include <cstdlib>
#include <new>
#include <set>
#include <string>

#include "failing_malloc.h"
#include "file_bytes.h"
#include "store_fixture.h"

extern "C" void *__libc_malloc(size_t size);

void *operator new(size_t size) {
    void *memory = __libc_malloc(size != 0 ? size : 1);
    if (memory == nullptr) throw std::bad_alloc();
    return memory;
}
void *operator new[](size_t size) {
    return operator new(size);
}
void operator delete(void *memory) noexcept {
    std::free(memory);
}
void operator delete[](void *memory) noexcept {
    std::free(memory);
}
void operator delete(void *memory, size_t) noexcept {
    std::free(memory);
}
void operator delete[](void *memory, size_t) noexcept {
    std::free(memory);
}

namespace pwd_policy_store_test {
namespace {

namespace store = pwd_policy::store;
using store::ChangeOutcome;

class StoreAllocationTest : public StoreTest {
  protected:
    // Writes the store's earlier bytes back in place.
    bool put_back(const std::string &bytes) const {
        std::FILE *file = std::fopen(store_path().c_str(), "wbe");
        if (file == nullptr) return false;
        const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
        return std::fclose(file) == 0 && written;
    }
};

TEST_F(StoreAllocationTest, EachFailedAllocationRefusesTheChangeAndKeepsTheStore) {
    // Two past passwords: loading the history allocates a node for each. The
    // current one is a secret text, so that the comparison with it (an MD5
    // digest, whose failure reads as "not the same") comes to few
    // allocations before the history's.
    ASSERT_EQ(change("bob", "First7Horse").outcome, ChangeOutcome::kCreated);
    ASSERT_EQ(change("bob", "Second7Horse", store::Form::kSecret).outcome, ChangeOutcome::kChanged);
    ASSERT_EQ(stored("bob").history.size(), 2u);
    const std::string before = pwd_policy_test::file_bytes(store_path());

    std::set<ChangeOutcome> seen;
    int survived = 0;
    int nth = 1;
    // Up to the first derivation, which ends the part of the flow that can
    // give either outcome; a run that makes fewer allocations ends the scan.
    for (; nth < 5000; ++nth) {
        pwd_policy_test::arm_failing_malloc(nth);
        const ChangeOutcome outcome = change("bob", "Third7Horse").outcome;
        if (!pwd_policy_test::disarm_failing_malloc()) break;
        SCOPED_TRACE("allocation " + std::to_string(nth));
        seen.insert(outcome);
        if (outcome == ChangeOutcome::kChanged) {
            // An allocation the flow can do without (a stream's buffer, an
            // optional one of OpenSSL's): the change is whole, and undone for
            // the next run.
            ++survived;
            ASSERT_EQ(login("bob", "Third7Horse").verdict, store::Verdict::kAccepted);
            ASSERT_EQ(stored("bob").history.size(), 3u);
            ASSERT_TRUE(put_back(before));
            continue;
        }
        ASSERT_EQ(pwd_policy_test::file_bytes(store_path()), before);
        if (seen.count(ChangeOutcome::kNoMemory) != 0 && seen.count(ChangeOutcome::kEncodeFailed))
            break;
    }
    EXPECT_EQ(seen.count(ChangeOutcome::kNoMemory), 1u) << "no allocation gave kNoMemory";
    EXPECT_EQ(seen.count(ChangeOutcome::kEncodeFailed), 1u) << "no allocation gave kEncodeFailed";
    // Every allocation can be had again: the same change goes through.
    EXPECT_EQ(change("bob", "Third7Horse").outcome, ChangeOutcome::kChanged);
    RecordProperty("allocations_failed", nth);
    RecordProperty("survived", survived);
}

}  // namespace
}  // namespace pwd_policy_store_test
