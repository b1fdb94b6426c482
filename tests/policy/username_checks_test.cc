// SPDX-License-Identifier: Apache-2.0
// The same check and the similar check: outcomes under both flags and their
// debug lines.
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using UsernameChecksTest = SettingsTest;

// Both checks look for the user name inside the password with ASCII case folded on both sides, as
// "99bob" against "BoB" shows. The same check reports any such hit as 1, but only under the strong
// flag. The similar check keeps 1 for a byte-for-byte copy, gives 9 for other hits, and turns both
// into 6 when the flag is off. An absent user name is refused with 7 before the password is looked
// at.
TEST_F(UsernameChecksTest, SameAndSimilarOutcomesUnderBothFlags) {
    struct Case {
        const char *pwd;
        const char *user;
        // Expected codes with the strong flag at 1 and at 0. An empty user name is contained in
        // "pass" and so counts as a hit; with an empty password as well, the same check gives 0
        // while the similar check sees an exact copy.
        int same_on, same_off;
        int similar_on, similar_off;
    } const cases[] = {
        {"Secret1", nullptr, 7, 7, 7, 7},
        {nullptr, nullptr, 7, 7, 7, 7},
        {nullptr, "alice", 0, 0, 0, 0},
        {"alice", "alice", 1, 0, 1, 6},
        {"ALICE", "alice", 1, 0, 9, 6},
        {"alice", "Alice", 1, 0, 9, 6},
        {"xyALICE99", "alice", 1, 0, 9, 6},
        {"99bob", "BoB", 1, 0, 9, 6},
        {"Secret1", "alice", 0, 0, 0, 0},
        {"alic", "alice", 0, 0, 0, 0},
        {"pass", "", 1, 0, 9, 6},
        {"", "", 0, 0, 1, 6},
        {"", "alice", 0, 0, 0, 0},
        // Folding adds 0x20 to 'A'..'Z' only: '[' and '@' are not '{' and '`'.
        {"xa{by", "a[b", 0, 0, 0, 0},
        {"`", "@", 0, 0, 0, 0},
        // Non-ASCII letters are never folded: "\xc3\x89" is not "\xc3\xa9".
        {"x\xc3\x89ric1", "\xc3\xa9ric", 0, 0, 0, 0},
        {"x\xc3\xa9RIC1", "\xc3\xa9ric", 1, 0, 9, 6},
    };
    for (int strong = 0; strong <= 1; ++strong) {
        set(PWD_POLICY_ENV_STRONG, strong);
        for (const Case &c : cases) {
            const std::string row = std::string("row pwd ") + (c.pwd ? c.pwd : "(absent)") +
                                    ", user " + (c.user ? c.user : "(absent)") + ", strong " +
                                    std::to_string(strong);
            EXPECT_EQ(pwd_policy_chk_pwd_is_same_to_username(c.pwd, c.user),
                      strong == 1 ? c.same_on : c.same_off)
                << row;
            EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username(c.pwd, c.user),
                      strong == 1 ? c.similar_on : c.similar_off)
                << row;
        }
    }
}

// A flag file holding 2 is off: findings are warnings.
TEST_F(UsernameChecksTest, StrongFlagOnlyForOne) {
    set(PWD_POLICY_ENV_STRONG, 2);
    // With the flag at 1 these two calls would give 1 and 9.
    EXPECT_EQ(pwd_policy_chk_pwd_is_same_to_username("alice", "alice"), PWD_POLICY_RESULT_OK);
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username("xAlice", "alice"), PWD_POLICY_RESULT_WEAK);
}

// The similar check logs these same texts, "same to username" included, so both line tests share
// them.
const std::string kNoUser = "PWD_POLICY: pwd same to username chk username is null!\n";
const std::string kNoPwd = "PWD_POLICY: pwd same to username chk password is null!\n";
const std::string kFlagOn = "PWD_POLICY: pwd same to username chk strong enable flag(1)!\n";
const std::string kFlagOff = "PWD_POLICY: pwd same to username chk strong enable flag(0)!\n";
const std::string kCompare =
    "PWD_POLICY: pwd same to username chk pwd_str(*****), username_str(alice)!\n";

// One row for either check, holding the complete log expected from a single call, in order.
struct LinesCase {
    const char *pwd;
    const char *user;
    int strong;
    int result;
    std::vector<std::string> lines;
};

// Works for both checks because they share one signature. The caller must have written the strong
// flag and switched debug on beforehand; the log is cleared here, so each row is compared on its
// own.
void expect_lines(int (*check)(const char *, const char *), const LinesCase &c, const char *name) {
    clear_logs();
    EXPECT_EQ(check(c.pwd, c.user), c.result) << name << " row with result " << c.result;
    EXPECT_EQ(debug_lines(), c.lines) << name << " row with result " << c.result;
    // The user name is printed: only a password other than the name can be told apart.
    if (c.pwd != nullptr && *c.pwd != '\0' && (c.user == nullptr || c.user != std::string(c.pwd))) {
        // Null and empty passwords are kept out: the first cannot be searched for, and the second
        // is found in every text.
        EXPECT_FALSE(any_log_contains(c.pwd)) << name << ": a debug line carries the password";
    }
}

// With the strong flag off the check stops after the flag line, so "Q9alice" gives 0 although it
// contains the name. With the flag on, a hit and a miss leave identical lines, and only the result
// tells them apart.
TEST_F(UsernameChecksTest, SameCheckDebugLines) {
    const LinesCase cases[] = {
        {nullptr, nullptr, 1, 7, {kNoUser}},
        {nullptr, "alice", 1, 0, {kNoPwd}},
        {"Q9alice", "alice", 0, 0, {kFlagOff}},
        {"Q9ALICE",
         "alice",
         1,
         1,
         {kFlagOn, kCompare, "PWD_POLICY: [str: *****][sub_str: alice]!\n"}},
        {"Q9wonder",
         "alice",
         1,
         0,
         {kFlagOn, kCompare, "PWD_POLICY: [str: *****][sub_str: alice]!\n"}},
    };
    for (const LinesCase &c : cases) {
        set(PWD_POLICY_ENV_STRONG, c.strong);
        debug_on();
        expect_lines(pwd_policy_chk_pwd_is_same_to_username, c, "same");
    }
}

// Here the comparison runs under either flag. An exact copy is settled before the search and
// leaves no "include" line; that line appears only for a hit such as "Q9ALICE", whether it ends as
// 9 or as 6.
TEST_F(UsernameChecksTest, SimilarCheckDebugLines) {
    const std::string found = "PWD_POLICY: pwd str[*****] include username str[alice]!\n";
    const LinesCase cases[] = {
        {"Q9alice", nullptr, 1, 7, {kNoUser}},
        {nullptr, "alice", 0, 0, {kNoPwd}},
        {"alice", "alice", 1, 1, {kFlagOn, kCompare}},
        {"alice", "alice", 0, 6, {kFlagOff, kCompare}},
        {"Q9ALICE", "alice", 1, 9, {kFlagOn, kCompare, found}},
        {"Q9ALICE", "alice", 0, 6, {kFlagOff, kCompare, found}},
        {"Q9wonder", "alice", 0, 0, {kFlagOff, kCompare}},
    };
    for (const LinesCase &c : cases) {
        set(PWD_POLICY_ENV_STRONG, c.strong);
        debug_on();
        expect_lines(pwd_policy_chk_pwd_is_similar_to_username, c, "similar");
    }
}

// The flag is read once, before the lines that print it and the texts.
TEST_F(UsernameChecksTest, StrongFlagReadOncePerCall) {
    set(PWD_POLICY_ENV_STRONG, 1);
    debug_on();
    // Turns the flag off as soon as its value 1 has been printed, before the outcome is chosen. A
    // second read would then give 6 from the similar check and 0 from the same check.
    set_log_hook([this](const LogRecord &record) {
        if (record.text == kFlagOn) set(PWD_POLICY_ENV_STRONG, 0);
    });
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username("Q9ALICE", "alice"),
              PWD_POLICY_RESULT_SIMILAR_TO_USERNAME);
    set(PWD_POLICY_ENV_STRONG, 1);
    // The hook is still active and fires again here, which is why the flag had to be put back to 1
    // first.
    EXPECT_EQ(pwd_policy_chk_pwd_is_same_to_username("Q9ALICE", "alice"),
              PWD_POLICY_RESULT_SAME_TO_USERNAME);
}

TEST_F(UsernameChecksTest, EachLineHasItsOwnGate) {
    set(PWD_POLICY_ENV_STRONG, 1);
    debug_on();
    set_log_hook([this](const LogRecord &) { debug_off(); });
    // The hit is still found and rejected although its comparison and "include" lines are no
    // longer printed.
    EXPECT_EQ(pwd_policy_chk_pwd_is_similar_to_username("Q9ALICE", "alice"),
              PWD_POLICY_RESULT_SIMILAR_TO_USERNAME);
    EXPECT_EQ(debug_lines(), std::vector<std::string>{kFlagOn});
}

}  // namespace
}  // namespace pwd_policy_test
