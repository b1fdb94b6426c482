// SPDX-License-Identifier: Apache-2.0
// Taking and returning memory, and emptying a record's history.
#include <cstdint>

#include "history_fixture.h"

namespace pwd_policy_test {
namespace {

#if defined(__SANITIZE_ADDRESS__)
// True when the compiler defines __SANITIZE_ADDRESS__. The failed allocation test reads it to skip
// itself, since it depends on malloc returning null for a huge request.
constexpr bool kUnderAddressSanitizer = true;
#else
constexpr bool kUnderAddressSanitizer = false;
#endif

using NodeMemoryTest = HistoryTest;
using EmptyHistoryTest = HistoryTest;

TEST_F(NodeMemoryTest, ZeroSizeAndNullPointerOnlyLog) {
    debug_on();
    EXPECT_EQ(pwd_policy_malloc(0), nullptr);
    pwd_policy_free(nullptr);
    // A request that succeeds and its release log nothing. The exact comparison below shows it:
    // only the zero size and the null pointer leave a line.
    void *memory = pwd_policy_malloc(300);
    ASSERT_NE(memory, nullptr);
    pwd_policy_free(memory);
    const Lines expected = {
        "PWD_POLICY: malloc error size is zero!\n",
        "PWD_POLICY: free error ptr is null!\n",
    };
    EXPECT_EQ(debug_lines(), expected);

    // With debug off the same two calls give the same results but leave no trace. The log is
    // cleared first because it still holds the two lines from above.
    debug_off();
    clear_logs();
    EXPECT_EQ(pwd_policy_malloc(0), nullptr);
    pwd_policy_free(nullptr);
    EXPECT_TRUE(logs().empty());
}

TEST_F(NodeMemoryTest, FailedAllocationLogsSizeNarrowedTo32Bits) {
    if (kUnderAddressSanitizer) GTEST_SKIP() << "the sanitizer reports oversized requests itself";
    debug_on();
    // Sizes no allocator can serve, kept below 2^63 so that memory checkers
    // do not take them for negative values.
    EXPECT_EQ(pwd_policy_malloc(SIZE_MAX / 2), nullptr);
    // With a 64-bit size_t, SIZE_MAX / 4 + 1 is 2^62, whose low 32 bits are zero, so adding 7 logs
    // as 7. The request before it is 2^63 - 1, whose low 32 bits are all ones and print as -1.
    EXPECT_EQ(pwd_policy_malloc((SIZE_MAX / 4 + 1) + 7), nullptr);
    const Lines expected = {
        "PWD_POLICY: malloc failed size is -1!\n",
        "PWD_POLICY: malloc failed size is 7!\n",
    };
    EXPECT_EQ(debug_lines(), expected);
}

TEST_F(EmptyHistoryTest, ReleasesEntriesAndClearsCountsAndTime) {
    running();
    depth(3);
    ASSERT_EQ(record("first"), 1);
    ASSERT_EQ(record("second"), 1);
    ASSERT_EQ(record("third"), 1);
    // The fixture starts the record at depth 0, so this 3 was copied from the setting by the
    // recordings. It matters here because emptying does nothing at depth 0.
    ASSERT_EQ(rec_.no_repeat_pwd_ts, 3);
    debug_on();
    clear_logs();
    pwd_policy_free_no_repeat_pwd_list(&rec_);
    EXPECT_TRUE(consistent());
    EXPECT_TRUE(texts().empty());
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 0);
    EXPECT_EQ(rec_.pwd_time.tv_sec, 0);
    EXPECT_EQ(rec_.pwd_time.tv_usec, 0);
    EXPECT_TRUE(debug_lines().empty());

    // The emptied record takes the next recording at once.
    EXPECT_EQ(record("fourth"), 1);
    EXPECT_EQ(texts(), Texts({"fourth"}));
    // Emptying had set the depth to 0, and the recording took 3 from the setting again.
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 3);
}

// The recover path leaves the record's own depth alone, so the record holds two entries at depth
// 0, the state in which emptying returns early.
TEST_F(EmptyHistoryTest, DepthZeroKeepsEverything) {
    ASSERT_EQ(record_recover("first"), 1);
    ASSERT_EQ(record_recover("second"), 1);
    ASSERT_EQ(rec_.no_repeat_pwd_ts, 0);
    debug_on();
    clear_logs();
    pwd_policy_free_no_repeat_pwd_list(&rec_);
    EXPECT_TRUE(consistent());
    EXPECT_EQ(texts(), Texts({"second", "first"}));
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 0);
    EXPECT_EQ(rec_.pwd_time.tv_sec, 1700000000);
    EXPECT_EQ(rec_.pwd_time.tv_usec, 250000);
    EXPECT_EQ(debug_lines(), Lines({"PWD_POLICY: pwd free_no_repeat no-repeat-ts is zero!\r\n"}));
}

TEST_F(EmptyHistoryTest, EmptyListKeepsDepthAndTime) {
    // Any depth but 0 gets past the zero-depth check, so the call ends at the empty list check
    // instead, as the logged line shows.
    rec_.no_repeat_pwd_ts = 5;
    debug_on();
    pwd_policy_free_no_repeat_pwd_list(&rec_);
    EXPECT_TRUE(consistent());
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 5);
    EXPECT_EQ(rec_.pwd_time.tv_sec, 1700000000);
    EXPECT_EQ(rec_.pwd_time.tv_usec, 250000);
    EXPECT_EQ(debug_lines(), Lines({"PWD_POLICY: pwd free_no_repeat pwd_info_lst is empty!\r\n"}));
}

TEST_F(EmptyHistoryTest, NullRecordOnlyLogs) {
    debug_on();
    pwd_policy_free_no_repeat_pwd_list(nullptr);
    EXPECT_EQ(debug_lines(), Lines({"PWD_POLICY: pwd free_no_repeat para error!\r\n"}));
}

}  // namespace
}  // namespace pwd_policy_test
