// SPDX-License-Identifier: Apache-2.0
// The composite checks: the order of the sub-checks, the first rejection
// deciding, warnings folded, and their debug lines.
#include <climits>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// Runs the two composite password checks against policy values written as settings, and compares
// both the result codes and the debug lines they leave. Each test sets the policy before it calls
// a check, and those that compare lines also switch debug on first, because the lines show which
// sub-checks ran and in what order. Two tests install a log hook that changes a setting or the
// debug switch in the middle of a call, which shows when the library reads it. The log grows from
// call to call, so a test clears it before looking at one call alone.
class SafetyChecksTest : public SettingsTest {
  protected:
    // INT_MIN: no minimum size file.
    void set_policy(int min_size, int strong, int printable) {
        // The minimum may have to be taken away again after an earlier row wrote one, while both
        // flags are written on every call. No row inherits a value from the row before it.
        set_or_remove(PWD_POLICY_ENV_PWD_MIN_SIZE, min_size);
        set(PWD_POLICY_ENV_STRONG, strong);
        set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, printable);
    }
};

// Without a minimum the length no longer rejects but can still warn: "Abcdef1" with 7 bytes ends
// as 6, "Abcdef12" with 8 bytes as 0.
constexpr int kNoMin = INT_MIN;

// Each row goes through both composites, so the two result columns show what the user name adds.
// For "xALICEx" with minimum 4 and strong 1, the size passes; the plain check then finds only two
// letter classes and gives 2, while the other stops at the contained name with 9. In the row
// "Alice123" with strong 0 the strength check is content, yet the name warning survives as 6.
TEST_F(SafetyChecksTest, FirstRejectionWinsAndWarningsFold) {
    struct Case {
        int min_size, strong, printable;
        const char *user;
        const char *pwd;
        int pwd_len;
        int safety;                // pwd_policy_chk_pwd_safety
        int safety_with_username;  // pwd_policy_chk_pwd_safety_with_username
    } const cases[] = {
        // Argument test first.
        {8, 1, 0, "alice", "Abcdef12", 7, 7, 7},
        {8, 1, 0, "alice", "Abcdef12", -1, 7, 7},
        {8, 1, 0, nullptr, "Abcdef12", 8, 0, 7},
        // An absent password: the size check judges the length, then too simple.
        {8, 1, 0, "alice", nullptr, 10, 2, 2},
        {8, 0, 0, "alice", nullptr, 10, 2, 2},
        {8, 1, 0, "alice", nullptr, 5, 3, 3},
        {kNoMin, 0, 0, "alice", nullptr, 5, 2, 2},
        // Size before the user name, the user name before the strength.
        {8, 1, 0, "alice", "alice", 5, 3, 3},
        {4, 1, 0, "alice", "alice", 5, 2, 1},
        {4, 1, 0, "alice", "xALICEx", 7, 2, 9},
        {4, 1, 1, "alice", "alice1!", 7, 0, 9},
        {kNoMin, 1, 0, "alice", "Alice12", 7, 6, 9},
        // With the strong flag off only warnings remain, apart from the size.
        {4, 0, 0, "alice", "alice", 5, 6, 6},
        {4, 0, 0, "alice", "Alice123", 8, 0, 6},
        {8, 0, 0, "alice", "abcdefgh", 8, 6, 6},
        {12, 0, 0, "alice", "abcdefgh", 8, 3, 3},
        // A size warning is held back behind a later rejection.
        {kNoMin, 1, 0, "bob", "abcdefg", 7, 2, 2},
        {kNoMin, 1, 0, "bob", "Abcdef1", 7, 6, 6},
        {kNoMin, 1, 0, "bob", "Abcdef12", 8, 0, 0},
        {8, 1, 0, "bob", "abcdefgh", 8, 2, 2},
        {8, 1, 1, "bob", "abcdef1!", 8, 0, 0},
        {8, 1, 0, "bob", "Abcdefg1", 8, 0, 0},
    };
    for (const Case &c : cases) {
        set_policy(c.min_size, c.strong, c.printable);
        // The label names the settings as well as the password, since the same password appears in
        // several rows under different policies.
        const std::string row = std::string("row pwd ") + (c.pwd ? c.pwd : "(absent)") + ", len " +
                                std::to_string(c.pwd_len) + ", min " + std::to_string(c.min_size) +
                                ", strong " + std::to_string(c.strong);
        EXPECT_EQ(pwd_policy_chk_pwd_safety(c.pwd, c.pwd_len), c.safety) << row;
        // The user name comes first here, whereas the single user name checks take the password
        // first; both are plain strings, so the compiler would not notice a swap.
        EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username(c.user, c.pwd, c.pwd_len),
                  c.safety_with_username)
            << row;
    }
}

// The password has 9 bytes, so 8 is one too few and 10 one too many.
TEST_F(SafetyChecksTest, ParaErrorRunsNoSubCheck) {
    set_policy(8, 1, 1);
    debug_on();
    EXPECT_EQ(pwd_policy_chk_pwd_safety("Zq7secret", 8), PWD_POLICY_RESULT_PARAM_ILLEGAL);
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", "Zq7secret", 10),
              PWD_POLICY_RESULT_PARAM_ILLEGAL);
    // The length is right this time, so the absent user name alone causes the rejection. The line
    // still reports only pwd_len.
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username(nullptr, "Zq7secret", 9),
              PWD_POLICY_RESULT_PARAM_ILLEGAL);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd safety chk para error, pwd_len(8)!\n",
        "PWD_POLICY: pwd safety_with_username chk para error, pwd_len(10)!\n",
        "PWD_POLICY: pwd safety_with_username chk para error, pwd_len(9)!\n",
    };
    // Comparing the whole log proves that the three calls left one line each; a sub-check that ran
    // would have added its own.
    EXPECT_EQ(debug_lines(), expected);
}

TEST_F(SafetyChecksTest, SafetyDebugLines) {
    set_policy(8, 1, 0);
    debug_on();
    EXPECT_EQ(pwd_policy_chk_pwd_safety("Zq7secret", 9), PWD_POLICY_RESULT_OK);
    // The size check rejects 5 against 8 before the strength check is reached, so this call adds
    // two lines and no strong line.
    EXPECT_EQ(pwd_policy_chk_pwd_safety(nullptr, 5), PWD_POLICY_RESULT_TOO_SMALL);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd safety chk pwd_str(*****), pwd_len(9)!\n",
        "PWD_POLICY: pwd over min-size chk, pwd min-size(8), pwd_len(9)!\n",
        "PWD_POLICY: pwd strong chk strong enable flag(1)!\n",
        "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(9)!\n",
        "PWD_POLICY: pwd safety chk pwd_str(null), pwd_len(5)!\n",
        "PWD_POLICY: pwd over min-size chk, pwd min-size(8), pwd_len(5)!\n",
    };
    EXPECT_EQ(debug_lines(), expected);
    // Searching for the tail of the password also catches a line that prints only part of it.
    EXPECT_FALSE(any_log_contains("secret")) << "a debug line carries the password";
}

// Strong flag off, the password equal to the user name: the similar check
// only warns and the strength check still runs.
TEST_F(SafetyChecksTest, WithUsernameDebugLines) {
    set_policy(4, 0, 0);
    debug_on();
    // Minimum 4 lets the 5 bytes through, then both the user name finding and the single letter
    // class warn, and the two warnings end as one 6.
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", "alice", 5), PWD_POLICY_RESULT_WEAK);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd safety_with_username chk username_str(alice)!\n",
        "PWD_POLICY: pwd safety_with_username chk pwd_str(*****), pwd_len(5)!\n",
        "PWD_POLICY: pwd over min-size chk, pwd min-size(4), pwd_len(5)!\n",
        "PWD_POLICY: pwd same to username chk strong enable flag(0)!\n",
        "PWD_POLICY: pwd same to username chk pwd_str(*****), username_str(alice)!\n",
        "PWD_POLICY: pwd strong chk strong enable flag(0)!\n",
        "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(5)!\n",
        "PWD_POLICY: pwd strong chk strong failed[without printable flag]!\n",
    };
    EXPECT_EQ(debug_lines(), expected);

    // A rejection by the similar check ends the chain before the strength check.
    set_policy(4, 1, 0);
    // Drops the lines of the first call, which the exact comparison below would otherwise find in
    // front of the new ones.
    clear_logs();
    // Upper case, lower case and a digit would satisfy the strength check, so this result can only
    // come from the contained name.
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", "Zq7ALICE", 8),
              PWD_POLICY_RESULT_SIMILAR_TO_USERNAME);
    const std::vector<std::string> similar = {
        "PWD_POLICY: pwd safety_with_username chk username_str(alice)!\n",
        "PWD_POLICY: pwd safety_with_username chk pwd_str(*****), pwd_len(8)!\n",
        "PWD_POLICY: pwd over min-size chk, pwd min-size(4), pwd_len(8)!\n",
        "PWD_POLICY: pwd same to username chk strong enable flag(1)!\n",
        "PWD_POLICY: pwd same to username chk pwd_str(*****), username_str(alice)!\n",
        "PWD_POLICY: pwd str[*****] include username str[alice]!\n",
    };
    EXPECT_EQ(debug_lines(), similar);
    EXPECT_FALSE(any_log_contains("Zq7ALICE")) << "a debug line carries the password";

    // An absent password is shown as "null".
    clear_logs();
    // Length 9 passes the size check and the user name check has nothing to compare, so the
    // rejection comes from the strength check.
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", nullptr, 9),
              PWD_POLICY_RESULT_TOO_SIMPLE);
    // Must stop the test on failure, because the next statement indexes the second line.
    ASSERT_GE(debug_lines().size(), 2u);
    EXPECT_EQ(debug_lines()[1],
              "PWD_POLICY: pwd safety_with_username chk pwd_str(null), pwd_len(9)!\n");
}

// Every sub-check reads its settings afresh: a change between two sub-checks
// is seen by the later one.
TEST_F(SafetyChecksTest, SettingChangedBetweenSubChecks) {
    set_policy(8, 0, 0);
    debug_on();
    // The size line is logged before the strength check reads its flag, so the hook switches
    // strong from 0 to 1 between the two. Had the flag been read once at the start, "abcdefgh"
    // would end as the warning 6 instead of 2.
    set_log_hook([this](const LogRecord &record) {
        if (record.text.rfind("PWD_POLICY: pwd over min-size chk,", 0) == 0)
            set(PWD_POLICY_ENV_STRONG, 1);
    });
    EXPECT_EQ(pwd_policy_chk_pwd_safety("abcdefgh", 8), PWD_POLICY_RESULT_TOO_SIMPLE);
}

TEST_F(SafetyChecksTest, EachLineHasItsOwnGate) {
    set_policy(8, 1, 0);
    debug_on();
    // Debug goes off as soon as the first line is logged, so any later line that asks the switch
    // again stays silent.
    set_log_hook([this](const LogRecord &) { debug_off(); });
    // The verdict is still reached in full: the switch governs the printing, not the checks.
    EXPECT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", "abcdefgh", 8),
              PWD_POLICY_RESULT_TOO_SIMPLE);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd safety_with_username chk username_str(alice)!\n"};
    EXPECT_EQ(debug_lines(), expected);
}

}  // namespace
}  // namespace pwd_policy_test
