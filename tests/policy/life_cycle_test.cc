// SPDX-License-Identifier: Apache-2.0
// Expiry, the advance prompt and the days left, against the wall clock.
#include <climits>
#include <cstdint>
#include <ctime>
#include <string>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// Checks three readings of a password's age: expired or not, whether to prompt ahead of expiry,
// and how many days are left. Each test writes the day settings first, then goes through the
// fixture's call(), which places the record's pwd_time relative to the clock or at a fixed second,
// runs one check and keeps its result, its debug lines and the second it ran in. Expected values
// that depend on the clock are built from that kept second, never from a fresh reading. Null
// records bypass call() and are passed directly.
constexpr int64_t kDay = 86400;

using LifeCycleFn = int (*)(pwd_pri_info *);
using Lines = std::vector<std::string>;

// Holds one record that call() reuses. The clock cannot be set from here, so the tests move
// pwd_time instead: an offset of -30 * kDay makes a password that is 30 days old, a positive
// offset one set in the future.
class LifeCycleTest : public SettingsTest {
  protected:
    // The INT_MIN default is a result that no test here expects, so a Call that never got a steady
    // second also fails the caller's comparison. now is the second from which pwd_time was
    // derived.
    struct Call {
        int result = INT_MIN;
        int64_t now = 0;
        Lines lines;
    };

    // Runs fn with pwd_time set from the current time read just before the
    // call (now + offset, or offset itself when absolute), again when the
    // clock's second ticked over during the call.
    Call call(LifeCycleFn fn, int64_t offset, bool absolute = false) {
        // A tick during the call would make an age of exactly 30 days into 30 days and one second,
        // turning "valid" into "expired". An attempt counts only if the second is the same before
        // and after.
        for (int attempt = 0; attempt < 5; ++attempt) {
            Call out;
            out.now = static_cast<int64_t>(std::time(nullptr));
            rec_.pwd_time.tv_sec = static_cast<time_t>(absolute ? offset : out.now + offset);
            // The largest fraction is the hardest case: if it were rounded up into the seconds, a
            // password one second past its life cycle would look one second younger and still pass
            // as valid.
            rec_.pwd_time.tv_usec = 999999;  // microseconds do not count
            // Cleared on each attempt, so that lines of an abandoned attempt do not end up in
            // front of those of the one returned.
            clear_logs();
            out.result = fn(&rec_);
            out.lines = debug_lines();
            if (static_cast<int64_t>(std::time(nullptr)) == out.now) return out;
        }
        ADD_FAILURE() << "the clock ticked over during every attempt";
        return Call{};
    }

    // INT_MIN stands for a setting without a file, for days() as for prompt(). A new value applies
    // from the next call on, so a test may change it halfway.
    void days(int value) { set_or_remove(PWD_POLICY_ENV_LIFE_CYCLE, value); }
    void prompt(int value) { set_or_remove(PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, value); }

    // call() overwrites pwd_time only; whatever else a test stores here reaches the check
    // unchanged.
    pwd_pri_info rec_{};
};

// "pwd_time(..) time_now(..) pwd_cycle(..)" with each value narrowed to 32 bits.
std::string times_line(const char *function, int64_t pwd_time, int64_t now, int64_t cycle) {
    // Narrowing keeps the low 32 bits: 2592000000 becomes 2592000000 - 4294967296 = -1702967296.
    return std::string("PWD_POLICY: pwd ") + function + " chk pwd_time(" +
           std::to_string(static_cast<int32_t>(pwd_time)) + ") time_now(" +
           std::to_string(static_cast<int32_t>(now)) + ") pwd_cycle(" +
           std::to_string(static_cast<int32_t>(cycle)) + ").\n";
}

// The last valid second is elapsed == life cycle; expiry needs one more. The prompt starts when
// the remaining time is at most the window: at 23 of 30 days, exactly 7 remain and the result is
// 8, while one second earlier it is 0. A prompt of 0 days switches it off even with nothing
// remaining. The 30000-day rows exceed 2^31 seconds, so they fail if the life cycle is computed in
// 32 bits.
TEST_F(LifeCycleTest, BoundariesOfExpiryAndPrompt) {
    struct Case {
        const char *name;
        int days;
        int prompt;  // INT_MIN: no file
        int64_t elapsed;
        int past;
        int with_prompt;
        int days_left;
    } const cases[] = {
        {"elapsed equals the life cycle", 30, 7, 30 * kDay, 0, 8, 1},
        {"elapsed equals it, no prompt", 30, INT_MIN, 30 * kDay, 0, 0, 1},
        {"elapsed equals it, prompt 0", 30, 0, 30 * kDay, 0, 0, 1},
        {"one second more", 30, 7, 30 * kDay + 1, 1, 4, -1},
        {"remaining equals the window", 30, 7, 23 * kDay, 0, 8, 7},
        {"remaining one second more", 30, 7, 23 * kDay - 1, 0, 0, 8},
        {"just set", 30, 7, 0, 0, 0, 30},
        {"window as long as the life cycle", 30, 30, 0, 0, 8, 30},
        {"window longer than the life cycle", 30, 45, 0, 0, 8, 30},
        {"pwd_time in the future", 30, 7, -10 * kDay, 0, 0, 40},
        {"30000 days, set a second ago", 30000, 7, 1, 0, 0, 30000},
        {"30000 days, one second past", 30000, 7, 30000 * kDay + 1, 1, 4, -1},
        {"one day, one second past", 1, 7, kDay + 1, 1, 4, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        days(c.days);
        prompt(c.prompt);
        EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle, -c.elapsed).result, c.past);
        EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, -c.elapsed).result,
                  c.with_prompt);
        EXPECT_EQ(call(pwd_policy_get_pwd_past_expire_days, -c.elapsed).result, c.days_left);
    }
}

// A started day counts as a whole one, and 0 seconds remaining still gives 1 because the password
// is valid in that second; -1 is kept for expired.
TEST_F(LifeCycleTest, DaysLeftRoundUp) {
    struct Case {
        int64_t remaining;
        int days_left;
    } const cases[] = {
        {0, 1},          {1, 1},          {kDay - 1, 1},     {kDay, 1},
        {kDay + 1, 2},   {2 * kDay, 2},   {2 * kDay + 1, 3}, {29 * kDay + 1, 30},
        {30 * kDay, 30}, {31 * kDay, 31}, {-1, -1},
    };
    days(30);
    for (const Case &c : cases) {
        SCOPED_TRACE("remaining " + std::to_string(c.remaining));
        // remaining = 30 days + offset, hence the subtraction. For 31 days remaining the offset is
        // +1 day, a pwd_time in the future.
        EXPECT_EQ(call(pwd_policy_get_pwd_past_expire_days, c.remaining - 30 * kDay).result,
                  c.days_left);
    }
}

// Zero is not taken to mean "never set": it is an ordinary time, the start of 1970, and long past
// a 30-day life cycle.
TEST_F(LifeCycleTest, PwdTimeZeroCountsFromTheEpoch) {
    days(30);
    prompt(7);
    EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle, 0, true).result, 1);
    EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, 0, true).result,
              PWD_POLICY_RESULT_PAST_LIFE_CYCLE);
    EXPECT_EQ(call(pwd_policy_get_pwd_past_expire_days, 0, true).result, -1);

    // 30000 days from the epoch lie in the future: still valid.
    days(30000);
    EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle, 0, true).result, 0);
    EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, 0, true).result, 0);
    const Call left = call(pwd_policy_get_pwd_past_expire_days, 0, true);
    // Rounds up in integers for a positive remainder: kDay seconds give (kDay - 1) / kDay + 1 = 1,
    // and kDay + 1 seconds give 2.
    EXPECT_EQ(left.result, static_cast<int>((30000 * kDay - left.now - 1) / kDay + 1));
}

TEST_F(LifeCycleTest, DebugLinesOfAnExpiredPassword) {
    days(30);
    prompt(7);
    debug_on();
    const int64_t elapsed = 30 * kDay + 1;
    Call past = call(pwd_policy_chk_pwd_past_of_life_cycle, -elapsed);
    EXPECT_EQ(past.result, 1);
    EXPECT_EQ(past.lines,
              Lines({"PWD_POLICY: pwd past_of_life_cycle chk life-cycle flag(1)!\n",
                     times_line("past_of_life_cycle", past.now - elapsed, past.now, 30 * kDay),
                     "PWD_POLICY: pwd past_of_life_cycle chk life-cycle true!\n"}));

    // Expired: the prompt days are not read.
    Call with_prompt = call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, -elapsed);
    EXPECT_EQ(with_prompt.result, PWD_POLICY_RESULT_PAST_LIFE_CYCLE);
    EXPECT_EQ(with_prompt.lines,
              Lines({"PWD_POLICY: pwd past_of_life_cycle_with_prompt chk life-cycle flag(1)!\n",
                     times_line("past_of_life_cycle_with_prompt", with_prompt.now - elapsed,
                                with_prompt.now, 30 * kDay),
                     "PWD_POLICY: pwd past_of_life_cycle_with_prompt chk life-cycle true!\n"}));

    // This check logs its flag line only, with neither the times nor the verdict.
    Call left = call(pwd_policy_get_pwd_past_expire_days, -elapsed);
    EXPECT_EQ(left.result, -1);
    EXPECT_EQ(left.lines, Lines({"PWD_POLICY: pwd pwd_policy_get_pwd_past_expire_days chk "
                                 "life-cycle flag(1)!\n"}));
}

TEST_F(LifeCycleTest, DebugLinesOfAPromptAndNarrowedValues) {
    days(30);
    prompt(7);
    debug_on();
    // Nothing remains, yet the password is still valid, so the check goes on to the prompt and
    // logs all four lines.
    Call at_end = call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, -30 * kDay);
    EXPECT_EQ(at_end.result, PWD_POLICY_RESULT_EXPIRE_PROMPT);
    EXPECT_EQ(at_end.lines,
              Lines({"PWD_POLICY: pwd past_of_life_cycle_with_prompt chk life-cycle flag(1)!\n",
                     times_line("past_of_life_cycle_with_prompt", at_end.now - 30 * kDay,
                                at_end.now, 30 * kDay),
                     "PWD_POLICY: pwd past_of_life_cycle_with_prompt chk prompt(7)\n",
                     "PWD_POLICY: pwd past_of_life_cycle_with_prompt chk need prompt\n"}));

    // 30000 days are 2592000000 seconds: the line shows them narrowed.
    days(30000);
    Call long_cycle = call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, -1);
    EXPECT_EQ(long_cycle.result, PWD_POLICY_RESULT_OK);
    // Stops the test before the indexing below if a line is missing. The third line shows that the
    // prompt days were read although no prompt was due.
    ASSERT_EQ(long_cycle.lines.size(), 3u);
    EXPECT_NE(long_cycle.lines[1].find(" pwd_cycle(-1702967296).\n"), std::string::npos)
        << long_cycle.lines[1];
    EXPECT_EQ(long_cycle.lines[2],
              "PWD_POLICY: pwd past_of_life_cycle_with_prompt chk prompt(7)\n");

    // A pwd_time beyond 32 bits is printed narrowed as well.
    days(30);
    // 2^33 is a multiple of 2^32, so its low 32 bits are 0 and the line shows pwd_time(0), while
    // the result still follows the full value.
    const int64_t far = int64_t{1} << 33;
    Call future = call(pwd_policy_chk_pwd_past_of_life_cycle, far, true);
    EXPECT_EQ(future.result, 0);
    ASSERT_EQ(future.lines.size(), 2u);
    EXPECT_EQ(future.lines[1], times_line("past_of_life_cycle", far, future.now, 30 * kDay));
    EXPECT_NE(future.lines[1].find("pwd_time(0)"), std::string::npos) << future.lines[1];
}

// Far off in either direction the answers are those of exact arithmetic: a
// password set at the far past has expired, one set at the far future has
// not, needs no prompt and has the most days the result can hold. Wrapping
// round on 64 bits would give the opposite answers.
TEST_F(LifeCycleTest, ExtremePwdTimesSaturateInsteadOfWrapping) {
    // now - INT64_MIN does not fit in 64 bits, nor does INT64_MAX plus a life cycle. 2^50 seconds
    // do fit, but are about 13 billion days, more than an int holds.
    struct Case {
        const char *name;
        int days;
        int64_t pwd_time;  // absolute
        int past;
        int with_prompt;
        int days_left;
    } const cases[] = {
        {"the earliest pwd_time", 30, INT64_MIN, 1, 4, -1},
        {"the earliest pwd_time, the longest life cycle", INT_MAX, INT64_MIN, 1, 4, -1},
        {"the latest pwd_time", 30, INT64_MAX, 0, 0, INT_MAX},
        {"the latest pwd_time, the longest life cycle", INT_MAX, INT64_MAX, 0, 0, INT_MAX},
        {"beyond 2^31 days ahead", 1, int64_t{1} << 50, 0, 0, INT_MAX},
        {"2^31 - 2 days ahead", 1, 0, 0, 0, 0},  // pwd_time set below, from the clock
    };
    prompt(7);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        days(c.days);
        // 0 is not an answer these tests expect of the check, so it can mark the row that takes
        // its pwd_time from the clock.
        if (c.days_left == 0) {
            // Remaining (INT_MAX - 2) days exactly, then one second more: the
            // largest counts the result holds, neither of them saturated.
            const int64_t ahead = static_cast<int64_t>(INT_MAX - 3) * kDay;
            // The one-day life cycle adds a day to the offset: INT_MAX - 3 days ahead leaves
            // INT_MAX - 2.
            EXPECT_EQ(call(pwd_policy_get_pwd_past_expire_days, ahead).result, INT_MAX - 2);
            EXPECT_EQ(call(pwd_policy_get_pwd_past_expire_days, ahead + 1).result, INT_MAX - 1);
            EXPECT_EQ(call(pwd_policy_get_pwd_past_expire_days, ahead + kDay + 1).result, INT_MAX);
            continue;
        }
        EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle, c.pwd_time, true).result, c.past);
        EXPECT_EQ(call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, c.pwd_time, true).result,
                  c.with_prompt);
        EXPECT_EQ(call(pwd_policy_get_pwd_past_expire_days, c.pwd_time, true).result, c.days_left);
    }
}

TEST_F(LifeCycleTest, FlagOffOrNoRecordGivesTheNeutralResults) {
    prompt(7);
    debug_on();
    for (const int setting : {0, -5, INT_MIN}) {
        SCOPED_TRACE(setting);
        days(setting);
        // With a life cycle of 30 days this pwd_time would be expired, so the 0 comes from the
        // setting and not from the date.
        const Call past = call(pwd_policy_chk_pwd_past_of_life_cycle, 0, true);
        EXPECT_EQ(past.result, 0);
        EXPECT_EQ(past.lines,
                  Lines({"PWD_POLICY: pwd past_of_life_cycle chk life-cycle flag(0)!\n"}));
        // The prompt days are not read: no prompt line.
        const Call with_prompt = call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, 0, true);
        EXPECT_EQ(with_prompt.result, 0);
        EXPECT_EQ(with_prompt.lines, Lines({"PWD_POLICY: pwd past_of_life_cycle_with_prompt chk "
                                            "life-cycle flag(0)!\n"}));
        const Call left = call(pwd_policy_get_pwd_past_expire_days, 0, true);
        EXPECT_EQ(left.result, -1);
        EXPECT_EQ(left.lines, Lines({"PWD_POLICY: pwd pwd_policy_get_pwd_past_expire_days chk "
                                     "life-cycle flag(0)!\n"}));
    }

    // Turns the life cycle back on, so that the null record alone accounts for the neutral
    // results. The logs are cleared by hand because these calls do not go through call().
    days(30);
    clear_logs();
    EXPECT_EQ(pwd_policy_chk_pwd_past_of_life_cycle(nullptr), 0);
    EXPECT_EQ(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt(nullptr), 0);
    EXPECT_EQ(pwd_policy_get_pwd_past_expire_days(nullptr), -1);
    EXPECT_EQ(debug_lines(),
              Lines({"PWD_POLICY: pwd past_of_life_cycle chk para error!\r\n",
                     "PWD_POLICY: pwd past_of_life_cycle_with_prompt chk para error!\r\n",
                     "PWD_POLICY: pwd pwd_policy_get_pwd_past_expire_days chk para error!\r\n"}));
}

TEST_F(LifeCycleTest, RecordIsOnlyRead) {
    days(30);
    prompt(7);
    // A list head linked to itself gives the pointers a known value other than null, so that a
    // write to next would show.
    rec_.pwd_info_lst.next = rec_.pwd_info_lst.prev = &rec_.pwd_info_lst;
    rec_.no_repeat_pwd_ts = 3;
    const Call c = call(pwd_policy_chk_pwd_past_of_life_cycle_with_prompt, -30 * kDay);
    EXPECT_EQ(c.result, PWD_POLICY_RESULT_EXPIRE_PROMPT);
    EXPECT_EQ(rec_.pwd_time.tv_sec, c.now - 30 * kDay);
    EXPECT_EQ(rec_.pwd_time.tv_usec, 999999);
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 3);
    EXPECT_EQ(rec_.pwd_info_lst.next, &rec_.pwd_info_lst);
}

}  // namespace
}  // namespace pwd_policy_test
