// Trimming a record down to the configured depth.
#include <climits>
#include <string>

#include "history_fixture.h"

namespace pwd_policy_test {
namespace {

using ReformTest = HistoryTest;

// Each case starts from e4, e3, e2, e1 with a record depth of 4 and trims to another setting.
// Entries go from the oldest end, so depth 2 keeps e4 and e3, while depths 4 and 6 keep all four.
TEST_F(ReformTest, TrimsTheOldestDownToTheConfiguredDepth) {
    struct Case {
        int depth;  // INT_MIN: no file
        Texts texts;
        int ts;
        Lines lines;
    } const cases[] = {
        {0,
         {},
         0,
         {"PWD_POLICY: pwd reform_recording no-repeat-ts(0)!\n",
          "PWD_POLICY: pwd reform_recording success.\r\n"}},
        // An absent setting releases everything and keeps the record's depth.
        {INT_MIN,
         {},
         4,
         {"PWD_POLICY: pwd reform_recording no-repeat-ts(-1)!\n",
          "PWD_POLICY: pwd reform_recording pwd_pri_info is empty.\r\n"}},
        {2,
         {"e4", "e3"},
         2,
         {"PWD_POLICY: pwd reform_recording no-repeat-ts(2)!\n",
          "PWD_POLICY: pwd reform_recording success.\r\n"}},
        {4,
         {"e4", "e3", "e2", "e1"},
         4,
         {"PWD_POLICY: pwd reform_recording no-repeat-ts(4)!\n",
          "PWD_POLICY: pwd reform_recording success.\r\n"}},
        {6,
         {"e4", "e3", "e2", "e1"},
         6,
         {"PWD_POLICY: pwd reform_recording no-repeat-ts(6)!\n",
          "PWD_POLICY: pwd reform_recording success.\r\n"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.depth == INT_MIN ? std::string("no depth file")
                                        : "depth " + std::to_string(c.depth));
        debug_off();
        // Emptying needs a depth other than 0, and the first case ends with 0. Without this line
        // its successor could not rely on the release.
        rec_.no_repeat_pwd_ts = 1;
        pwd_policy_free_no_repeat_pwd_list(&rec_);
        for (const char *text : {"e1", "e2", "e3", "e4"}) ASSERT_EQ(record_recover(text), 1);
        // The recover path does not set the record's depth, so it is given here. The case without
        // a setting must end with this same 4, while the others take the configured value.
        rec_.no_repeat_pwd_ts = 4;
        // INT_MIN stands for no setting at all, which the trim logs as -1, unlike a configured 0.
        if (c.depth == INT_MIN) {
            remove_setting(PWD_POLICY_ENV_NO_REPEAT_TS);
        } else {
            set(PWD_POLICY_ENV_NO_REPEAT_TS, c.depth);
        }
        debug_on();
        clear_logs();
        pwd_policy_reform_recording_pwd(&rec_);
        EXPECT_TRUE(consistent());
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(rec_.no_repeat_pwd_ts, c.ts);
        // Debug was off while the record was refilled and the log was cleared, so these lines come
        // from the trim alone.
        EXPECT_EQ(debug_lines(), c.lines);
    }
}

TEST_F(ReformTest, NullRecordOnlyLogs) {
    debug_on();
    pwd_policy_reform_recording_pwd(nullptr);
    EXPECT_EQ(debug_lines(), Lines({"PWD_POLICY: pwd reform_recording para error!\r\n"}));
}

}  // namespace
}  // namespace pwd_policy_test
