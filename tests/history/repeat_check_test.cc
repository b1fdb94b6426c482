// SPDX-License-Identifier: Apache-2.0
// The repeat check against the most recent history entries.
#include <climits>
#include <string>

#include "history_fixture.h"

namespace pwd_policy_test {
namespace {

using RepeatCheckTest = HistoryTest;

// These are compared as whole lines, endings included: the flag and depth lines end in \n, the
// other three in \r\n. The entry line shows a mask in place of the text.
const std::string kFlagOn = "PWD_POLICY: pwd is_repeat_pwd chk no-repeat-ts flag(1)!\n";
const std::string kEntry = "PWD_POLICY: pwd is_repeat_pwd chk pwd(*****).\r\n";
const std::string kRepeat = "PWD_POLICY: pwd is_repeat_pwd chk is repeat pwd.\r\n";
const std::string kNoRepeat = "PWD_POLICY: pwd is_repeat_pwd chk is no repeat pwd.\r\n";

std::string depth_line(int depth) {
    return "PWD_POLICY: pwd is_repeat_pwd chk no-repeat-ts(" + std::to_string(depth) + ")!\n";
}

// The check's lines for a walk that reaches `entries` entries.
Lines walk_lines(int depth, int entries, bool repeated) {
    // For example, depth 3 with one entry and a match gives four lines: the flag, the depth, one
    // entry and the repeat line.
    Lines lines = {kFlagOn, depth_line(depth)};
    lines.insert(lines.end(), static_cast<size_t>(entries), kEntry);
    lines.push_back(repeated ? kRepeat : kNoRepeat);
    return lines;
}

TEST_F(RepeatCheckTest, ComparesEveryEntryUpToTheDepth) {
    running();
    depth(3);
    for (const char *text : {"Oldest-1", "middle-2", "newest-3"}) ASSERT_EQ(record(text), 1);
    // The walk starts at the newest entry and stops at the first match, so newest-3 takes one step
    // and Oldest-1 three. A text that is only a prefix of an entry, or one character longer, does
    // not match.
    struct Case {
        int depth;
        const char *candidate;
        int result;
        int entries_walked;
    } const cases[] = {
        {3, "newest-3", 1, 1}, {3, "Oldest-1", 1, 3},
        {3, "other", 0, 3},    {3, "oldest-1", 0, 3},  // letter case counts
        {3, "Oldest-", 0, 3},  {3, "Oldest-1x", 0, 3},
        {5, "Oldest-1", 1, 3},  // fewer entries than the depth: all compared
        {5, "other", 0, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("depth " + std::to_string(c.depth) + ", candidate " + c.candidate);
        // Only the setting changes; the record keeps the depth of 3 it got from the recordings. At
        // 5 the walk ends with the list, after three entries.
        depth(c.depth);
        debug_on();
        clear_logs();
        EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, c.candidate), c.result);
        EXPECT_EQ(debug_lines(), walk_lines(c.depth, c.entries_walked, c.result == 1));
        debug_off();
    }
    EXPECT_TRUE(consistent());
    // The check only reads: the entries and their order are the same after all the cases.
    EXPECT_EQ(texts(), Texts({"newest-3", "middle-2", "Oldest-1"}));
}

TEST_F(RepeatCheckTest, MoreEntriesThanTheDepthComparesOnlyTheMostRecent) {
    // The recover path is used because it does not trim, which lets the list hold more entries
    // than the depth configured below.
    for (const char *text : {"e1", "e2", "e3", "e4", "e5"}) ASSERT_EQ(record_recover(text), 1);
    // The record's own depth is above the configured one: the limit comes
    // from the configured depth.
    rec_.no_repeat_pwd_ts = 5;
    depth(3);
    struct Case {
        const char *candidate;
        int result;
        // Entry lines logged, which can be one more than the entries compared. At depth 3 the walk
        // logs the fourth entry, e2, before the limit stops it, so the candidate e2 gives 0 after
        // four lines, while e3 matches on the third.
        int entry_lines;
    } const cases[] = {
        {"e5", 1, 1},
        {"e3", 1, 3},
        // Beyond the limit: L compared, L + 1 entry lines.
        {"e2", 0, 4},
        {"e1", 0, 4},
        {"none", 0, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.candidate);
        debug_on();
        clear_logs();
        EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, c.candidate), c.result);
        EXPECT_EQ(debug_lines(), walk_lines(3, c.entry_lines, c.result == 1));
    }
    EXPECT_TRUE(consistent());
}

TEST_F(RepeatCheckTest, RuleOffOrEmptyHistoryIsNeverARepeat) {
    // The candidate is in the list, so the answer 0 below can only come from the rule being off.
    ASSERT_EQ(record_recover("listed"), 1);
    for (const int setting : {0, INT_MIN}) {
        SCOPED_TRACE(setting);
        set_or_remove(PWD_POLICY_ENV_NO_REPEAT_TS, setting);
        debug_on();
        clear_logs();
        EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, "listed"), 0);
        EXPECT_EQ(debug_lines(),
                  Lines({"PWD_POLICY: pwd is_repeat_pwd chk no-repeat-ts flag(0)!\n"}));
    }

    pwd_pri_info empty{};
    // An empty list is a head whose links point to itself. The zeroed record has null links, so
    // they must be set before the call.
    empty.pwd_info_lst.next = empty.pwd_info_lst.prev = &empty.pwd_info_lst;
    depth(3);
    clear_logs();
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&empty, "listed"), 0);
    // The flag line comes first: the setting is looked at before the list.
    EXPECT_EQ(debug_lines(),
              Lines({kFlagOn, "PWD_POLICY: pwd is_repeat_pwd chk list is empty.\n"}));
}

TEST_F(RepeatCheckTest, BadArgumentsAreNoRepeat) {
    // With an entry present and the rule on, the three refusals cannot be put down to an empty
    // list or a missing setting.
    ASSERT_EQ(record_recover("listed"), 1);
    depth(3);
    debug_on();
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(nullptr, "listed"), 0);
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, nullptr), 0);
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, ""), 0);
    EXPECT_EQ(debug_lines(), Lines(3, "PWD_POLICY: pwd is_repeat_pwd chk para error!\r\n"));
}

TEST_F(RepeatCheckTest, LongestTextMatchesWholeAndALongerOneNever) {
    const std::string longest(255, 'z');
    std::string longer = longest + "z";
    ASSERT_EQ(record_recover(longest.c_str()), 1);
    depth(3);
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, longest.c_str()), 1);
    // The first 255 bytes agree with the entry, so a comparison limited to the stored length would
    // wrongly report a repeat.
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, longer.c_str()), 0);
    // Now one byte shorter than the entry, to test the other side: a prefix of 254 bytes is no
    // repeat either.
    longer.resize(254);
    EXPECT_EQ(pwd_policy_chk_pwd_is_repeat_pwd(&rec_, longer.c_str()), 0);
}

}  // namespace
}  // namespace pwd_policy_test
