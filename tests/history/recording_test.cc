// SPDX-License-Identifier: Apache-2.0
// Recording at the configured depth, the recover path, the texts a node can
// hold, and trimming a record down to the configured depth.
#include <climits>
#include <string>

#include "history_fixture.h"

namespace pwd_policy_test {
namespace {

using RecordTest = HistoryTest;

// Fills the record to its depth, then records once more. The count goes 1, 2, 3 and stays at 3,
// because the fourth text takes over the oldest node instead of adding one.
TEST_F(RecordTest, DepthThreeReusesTheFirstTextsNodeForTheFourth) {
    running();
    depth(3);
    // The first text is the longest: its node must come back wiped.
    EXPECT_EQ(record("first-and-longest"), 1);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 1);
    // The list runs from the most recent entry, so position 0 holds the text just recorded. The
    // address is kept to recognise this node when it comes back.
    const pwd_policy_history_node *first_node = nodes().at(0);
    EXPECT_EQ(record("second"), 1);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 2);
    EXPECT_EQ(record("third"), 1);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 3);
    EXPECT_EQ(texts(), Texts({"third", "second", "first-and-longest"}));

    debug_on();
    clear_logs();
    EXPECT_EQ(record("4th"), 1);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 3);
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 3);
    EXPECT_EQ(texts(), Texts({"4th", "third", "second"}));
    EXPECT_EQ(nodes().at(0), first_node) << "the oldest node is reused, not a new one";
    const pwd_policy_history_node &reused = *nodes().at(0);
    // The new text fills bytes 0 to 2. The old one had 17 characters, so without a wipe its bytes
    // 4 to 16 would still be there after the terminator.
    for (size_t i = 3; i < sizeof reused.pwd; ++i)
        ASSERT_EQ(reused.pwd[i], '\0') << "byte " << i << " of the reused node";
    // The second line gives the configured depth and the third the record's own. Both are 3 here,
    // so nothing is trimmed; the next test has them at 2 and 5.
    const Lines expected = {
        "PWD_POLICY: pwd record_repeat no-repeat-ts flag(1)!\n",
        "PWD_POLICY: pwd record_repeat no_repeat_pwd_ts(3).\r\n",
        "PWD_POLICY: pwd record_repeat para no_repeat_pwd_ts(3).\r\n",
        "PWD_POLICY: pwd record_repeat reuse old.\r\n",
        "PWD_POLICY: pwd record_repeat no_repeat_pwd_idx(3), password(*****).\r\n",
    };
    EXPECT_EQ(debug_lines(), expected);
    EXPECT_FALSE(any_log_contains("4th")) << "a recorded text reached a log line";
}

// Trimming to depth 2 drops e1, e2 and e3 and leaves e5 and e4. The record is then full, so the
// new text reuses e4's node and moves to the front, giving new, e5 with a count of 2.
TEST_F(RecordTest, LoweredDepthTrimsTheOldestThenReuses) {
    running();
    depth(5);
    for (const char *text : {"e1", "e2", "e3", "e4", "e5"}) ASSERT_EQ(record(text), 1);
    ASSERT_EQ(rec_.no_repeat_pwd_idx, 5);
    depth(2);
    debug_on();
    clear_logs();
    EXPECT_EQ(record("new"), 1);
    EXPECT_EQ(texts(), Texts({"new", "e5"}));
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 2);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 2);
    // The order matters: the trim finishes before a node is picked for reuse. Reusing first would
    // give the new text e1's node.
    const Lines expected = {
        "PWD_POLICY: pwd record_repeat no-repeat-ts flag(1)!\n",
        "PWD_POLICY: pwd record_repeat no_repeat_pwd_ts(2).\r\n",
        "PWD_POLICY: pwd record_repeat para no_repeat_pwd_ts(5).\r\n",
        "PWD_POLICY: pwd record_repeat no repeat times is shrink.\r\n",
        "PWD_POLICY: pwd reform_recording no-repeat-ts(2)!\n",
        "PWD_POLICY: pwd reform_recording success.\r\n",
        "PWD_POLICY: pwd record_repeat reuse old.\r\n",
        "PWD_POLICY: pwd record_repeat no_repeat_pwd_idx(2), password(*****).\r\n",
    };
    EXPECT_EQ(debug_lines(), expected);
}

// At depth 2 the record holds e3 and e2. Once the depth is 4, e4 and e5 add nodes and bring the
// count to 3 and 4, then e6 finds the record full and reuses e2's node.
TEST_F(RecordTest, RaisedDepthLetsTheListGrow) {
    running();
    depth(2);
    for (const char *text : {"e1", "e2", "e3"}) ASSERT_EQ(record(text), 1);
    ASSERT_EQ(texts(), Texts({"e3", "e2"}));
    depth(4);
    EXPECT_EQ(record("e4"), 1);
    // The record takes over the raised depth with the first recording after the change, before the
    // list has grown to it.
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 4);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 3);
    EXPECT_EQ(record("e5"), 1);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 4);
    EXPECT_EQ(record("e6"), 1);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 4);
    EXPECT_EQ(texts(), Texts({"e6", "e5", "e4", "e3"}));
}

// The module must be running for the setting to refuse a text; when it is not, the same call
// records whatever the depth, as the next test shows.
TEST_F(RecordTest, NoRepeatRuleOffWhileRunningRecordsNothing) {
    running();
    depth(3);
    ASSERT_EQ(record("kept"), 1);
    for (const int setting : {0, -3, INT_MIN}) {
        SCOPED_TRACE(setting == INT_MIN ? std::string("no depth file")
                                        : "depth " + std::to_string(setting));
        // INT_MIN stands for a removed setting. Zero, a negative depth and no setting at all count
        // alike as the rule being off: one flag line is logged, and the record keeps its entry and
        // its depth of 3.
        set_or_remove(PWD_POLICY_ENV_NO_REPEAT_TS, setting);
        debug_on();
        clear_logs();
        EXPECT_EQ(record("refused"), 0);
        EXPECT_EQ(texts(), Texts({"kept"}));
        EXPECT_EQ(rec_.no_repeat_pwd_ts, 3);
        EXPECT_EQ(debug_lines(), Lines({"PWD_POLICY: pwd record_repeat no-repeat-ts flag(0)!\n"}));
    }
}

TEST_F(RecordTest, RecoverPathGrowsWithoutLimitWhileTheModuleIsNotRunning) {
    // Only the value 1 is used elsewhere here to mean running. No file, 0 and 2 all lead to the
    // recover path, and the configured depth has no effect there.
    struct Case {
        int running;  // INT_MIN: no file
        int depth;    // INT_MIN: no file
    } const cases[] = {{INT_MIN, INT_MIN}, {0, 2}, {2, 2}, {0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE("running " + std::to_string(c.running) + ", depth " + std::to_string(c.depth));
        set_or_remove(PWD_POLICY_ENV_RUNNING, c.running);
        set_or_remove(PWD_POLICY_ENV_NO_REPEAT_TS, c.depth);
        // A depth of 1 is below the count from the second recording on, so a list that keeps
        // growing shows that the record's own depth is not applied either.
        rec_.no_repeat_pwd_ts = 1;
        // The record is not emptied between cases, so each one adds five entries to those before
        // it: the count starts at 0, 5, 10 and 15 and ends at 20.
        const int before = rec_.no_repeat_pwd_idx;
        for (int i = 1; i <= 5; ++i) {
            debug_on();
            clear_logs();
            // The same text every time: recording does not look for duplicates.
            ASSERT_EQ(record("same"), 1);
            EXPECT_EQ(rec_.no_repeat_pwd_idx, before + i);
            const Lines expected = {
                "PWD_POLICY: pwd record_repeat module is no running!\r\n",
                "PWD_POLICY: pwd record_repeat recover no_repeat_pwd_idx(" +
                    std::to_string(before + i) + ").\r\n",
            };
            EXPECT_EQ(debug_lines(), expected);
        }
        EXPECT_EQ(rec_.no_repeat_pwd_ts, 1);
        EXPECT_EQ(texts(), Texts(static_cast<size_t>(before + 5), "same"));
    }
}

TEST_F(RecordTest, RecoverDataAppendsWhateverTheDepth) {
    running();
    depth(1);
    rec_.no_repeat_pwd_ts = 1;
    // The module is running with a depth of 1, so it is the function called, not the running
    // state, that lets the list grow to three entries.
    for (const char *text : {"r1", "r2", "r3"}) EXPECT_EQ(record_recover(text), 1);
    EXPECT_EQ(texts(), Texts({"r3", "r2", "r1"}));
    EXPECT_EQ(rec_.no_repeat_pwd_ts, 1);
    // The normal path now reuses the oldest and keeps the count: it trims only
    // when the depth is below the record's own.
    EXPECT_EQ(record("n1"), 1);
    EXPECT_EQ(texts(), Texts({"n1", "r3", "r2"}));
}

TEST_F(RecordTest, TextOf255BytesIsStoredWholeAndOf256Refused) {
    const std::string longest(255, 'x');
    const std::string too_long(256, 'y');
    struct Case {
        const char *name;
        bool running;
        // Holding the function in the table puts both entry points through the same checks. The
        // normal one appears twice because it takes a different path when the module is not
        // running.
        int (*recorder)(pwd_pri_info *, const char *);
        const char *para_error;
    } const cases[] = {
        {"record, running", true, pwd_policy_record_repeat_pwd,
         "PWD_POLICY: pwd record_repeat para error!\r\n"},
        {"record, not running", false, pwd_policy_record_repeat_pwd,
         "PWD_POLICY: pwd record_repeat para error!\r\n"},
        {"recover", true, pwd_policy_record_repeat_pwd_for_recover_data,
         "PWD_POLICY: pwd record_repeat recover para error!\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.running) {
            running();
        } else {
            remove_setting(PWD_POLICY_ENV_RUNNING);
        }
        depth(3);
        debug_off();
        ASSERT_EQ(c.recorder(&rec_, longest.c_str()), 1);
        // The recorder is called directly, not through the fixture's wrappers, so the list has to
        // be checked by hand after each call.
        ASSERT_TRUE(consistent());
        const pwd_policy_history_node &node = *nodes().at(0);
        EXPECT_EQ(std::string(node.pwd), longest);
        // 255 bytes of text fill positions 0 to 254, which leaves position 255 for the terminator.
        // A text of 256 bytes would leave no room for it.
        EXPECT_EQ(node.pwd[255], '\0');

        // A refused text must change nothing, so the entries, the count and the depth are saved
        // here and compared after the call.
        const Texts before = texts();
        const int idx = rec_.no_repeat_pwd_idx;
        const int ts = rec_.no_repeat_pwd_ts;
        debug_on();
        clear_logs();
        EXPECT_EQ(c.recorder(&rec_, too_long.c_str()), 0);
        EXPECT_TRUE(consistent());
        EXPECT_EQ(texts(), before);
        EXPECT_EQ(rec_.no_repeat_pwd_idx, idx);
        EXPECT_EQ(rec_.no_repeat_pwd_ts, ts);
        // The parameter line is the only one, with no flag line and no line about the module not
        // running. The length is therefore refused before either path is taken, and the normal
        // function reports it under its own name even when not running.
        EXPECT_EQ(debug_lines(), Lines({c.para_error}));
        // Emptying does nothing at depth 0, and the recover path leaves the depth at 0. Setting it
        // to 1 makes sure each case starts with an empty record.
        rec_.no_repeat_pwd_ts = 1;
        pwd_policy_free_no_repeat_pwd_list(&rec_);
        ASSERT_TRUE(texts().empty());
    }
}

TEST_F(RecordTest, BadArgumentsRecordNothing) {
    running();
    depth(3);
    debug_on();
    // The cast gives both elements the type const char *; without it the list would have no single
    // type to deduce.
    for (const char *text : {static_cast<const char *>(nullptr), ""}) {
        EXPECT_EQ(pwd_policy_record_repeat_pwd(&rec_, text), 0);
        EXPECT_EQ(pwd_policy_record_repeat_pwd_for_recover_data(&rec_, text), 0);
    }
    EXPECT_EQ(pwd_policy_record_repeat_pwd(nullptr, "text"), 0);
    EXPECT_EQ(pwd_policy_record_repeat_pwd_for_recover_data(nullptr, "text"), 0);
    EXPECT_TRUE(consistent());
    EXPECT_TRUE(texts().empty());
    const std::string normal = "PWD_POLICY: pwd record_repeat para error!\r\n";
    const std::string recover = "PWD_POLICY: pwd record_repeat recover para error!\r\n";
    // Each pass of the loop logs one normal and one recover line, and the two calls with a null
    // record add the last pair, six in all.
    EXPECT_EQ(debug_lines(), Lines({normal, recover, normal, recover, normal, recover}));
}

TEST_F(RecordTest, FullCountWithAnEmptyListCannotReuse) {
    running();
    depth(3);
    // The record's depth equals the configured one, so no trim comes first. The count has reached
    // the depth, so the recording goes for reuse and finds no node to take.
    rec_.no_repeat_pwd_ts = 3;
    rec_.no_repeat_pwd_idx = 3;  // disagrees with the empty list
    debug_on();
    // The fixture's wrapper would fail its own check here, since the count disagrees with the list
    // on purpose. The head is compared directly instead.
    EXPECT_EQ(pwd_policy_record_repeat_pwd(&rec_, "text"), 0);
    EXPECT_EQ(rec_.pwd_info_lst.next, &rec_.pwd_info_lst);
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 3);
    const Lines lines = debug_lines();
    ASSERT_GE(lines.size(), 2u);
    const Lines tail(lines.end() - 2, lines.end());
    EXPECT_EQ(tail, Lines({"PWD_POLICY: pwd record_repeat reuse old.\r\n",
                           "PWD_POLICY: pwd record_repeat pwd_info list is empty.\r\n"}));
    // Brings the count back in line with the empty list.
    rec_.no_repeat_pwd_idx = 0;
}

// The count follows the nodes even when the depth file changes between the
// recording's own read and the trim's read of it.
TEST_F(RecordTest, DepthChangedDuringARecordingKeepsTheCountRight) {
    running();
    depth(5);
    for (const char *text : {"e1", "e2", "e3", "e4", "e5"}) ASSERT_EQ(record(text), 1);
    depth(2);
    debug_on();
    // The hook runs while the recording logs that the depth shrank, after it has read 2 and before
    // the trim reads the setting, so the trim sees 1. Debug has to be on for that line to be
    // logged.
    set_log_hook([this](const LogRecord &line) {
        if (line.text == "PWD_POLICY: pwd record_repeat no repeat times is shrink.\r\n") depth(1);
    });
    EXPECT_EQ(record("new"), 1);
    set_log_hook(nullptr);
    // The trim to 1 leaves only e5 and a count of 1. The recording still works with its depth of
    // 2, so it adds a node and ends with two. A count wrongly left at 2 would make it reuse e5's
    // node.
    EXPECT_EQ(texts(), Texts({"new", "e5"}));
    EXPECT_EQ(rec_.no_repeat_pwd_idx, 2);
}

using ReformTest = HistoryTest;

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
        // The depth 0 case leaves the record's depth at 0, where emptying would do nothing, so it
        // is set to 1 before the entries of the last case are released.
        rec_.no_repeat_pwd_ts = 1;
        pwd_policy_free_no_repeat_pwd_list(&rec_);
        // The recover path ignores the setting, so all four entries go in whatever depth the last
        // case configured.
        for (const char *text : {"e1", "e2", "e3", "e4"}) ASSERT_EQ(record_recover(text), 1);
        rec_.no_repeat_pwd_ts = 4;
        set_or_remove(PWD_POLICY_ENV_NO_REPEAT_TS, c.depth);
        debug_on();
        clear_logs();
        // With depth 2, e1 and e2 are released and the record's depth becomes 2. With depth 6
        // nothing is released, but the record's depth still rises to 6.
        pwd_policy_reform_recording_pwd(&rec_);
        EXPECT_TRUE(consistent());
        EXPECT_EQ(texts(), c.texts);
        EXPECT_EQ(rec_.no_repeat_pwd_ts, c.ts);
        EXPECT_EQ(debug_lines(), c.lines);
    }
}

TEST_F(ReformTest, NullRecordOnlyLogs) {
    debug_on();
    // A null record is reported before the setting is read, so no depth line appears.
    pwd_policy_reform_recording_pwd(nullptr);
    EXPECT_EQ(debug_lines(), Lines({"PWD_POLICY: pwd reform_recording para error!\r\n"}));
}

}  // namespace
}  // namespace pwd_policy_test
