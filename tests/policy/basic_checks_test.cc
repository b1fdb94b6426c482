// SPDX-License-Identifier: Apache-2.0
// The size check, the whole-password class tests and the case-insensitive
// search.
#include <climits>
#include <cstring>
#include <string>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using BasicChecksTest = SettingsTest;

// Each row fixes a configured minimum and a password. Without a file, or with 0 or -4, a password
// under 8 characters is refused as weak. A positive minimum replaces that rule: 10 refuses 9
// characters as too small and accepts 10, while 4 accepts "abcd", which the rule of 8 would
// refuse.
TEST_F(BasicChecksTest, SizeCheckTable) {
    struct Case {
        int min_size;  // INT_MIN: no file
        const char *pwd;
        // The length the caller claims. With a text present it has to match, so "abc" with 4 or 2
        // is an illegal parameter. With nullptr there is nothing to compare it to and the number
        // alone decides: without a file, 5 is weak and 9 is accepted.
        int pwd_len;
        int result;
    } const cases[] = {
        {INT_MIN, "abcdefg", 7, PWD_POLICY_RESULT_WEAK},
        {INT_MIN, "abcdefgh", 8, PWD_POLICY_RESULT_OK},
        {0, "abcdefg", 7, PWD_POLICY_RESULT_WEAK},
        {-4, "abcdefg", 7, PWD_POLICY_RESULT_WEAK},
        {-4, "abcdefgh", 8, PWD_POLICY_RESULT_OK},
        {10, "abcdefghi", 9, PWD_POLICY_RESULT_TOO_SMALL},
        {10, "abcdefghij", 10, PWD_POLICY_RESULT_OK},
        {4, "abc", 3, PWD_POLICY_RESULT_TOO_SMALL},
        {4, "abcd", 4, PWD_POLICY_RESULT_OK},
        {8, nullptr, 5, PWD_POLICY_RESULT_TOO_SMALL},
        {INT_MIN, nullptr, 5, PWD_POLICY_RESULT_WEAK},
        {INT_MIN, nullptr, 9, PWD_POLICY_RESULT_OK},
        {8, nullptr, -1, PWD_POLICY_RESULT_TOO_SMALL},
        {INT_MIN, "abc", 4, PWD_POLICY_RESULT_PARAM_ILLEGAL},
        {10, "abc", 2, PWD_POLICY_RESULT_PARAM_ILLEGAL},
        {10, "", -1, PWD_POLICY_RESULT_PARAM_ILLEGAL},
        {1, "", 0, PWD_POLICY_RESULT_TOO_SMALL},
    };
    for (const Case &c : cases) {
        // Set or removed again for every row, so that no row runs with the minimum of the one
        // before it.
        set_or_remove(PWD_POLICY_ENV_PWD_MIN_SIZE, c.min_size);
        EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size(c.pwd, c.pwd_len), c.result)
            << "min " << c.min_size << ", len " << c.pwd_len << (c.pwd ? "" : ", no password");
    }
}

// The two refusals differ in what they log: a length mismatch reports just the length, a short
// password also the minimum it was held against.
TEST_F(BasicChecksTest, SizeCheckDebugLines) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    debug_on();
    // Drops what the setup may have logged, because the comparison below takes the exact list of
    // lines.
    clear_logs();
    EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size("abc", 4), PWD_POLICY_RESULT_PARAM_ILLEGAL);
    EXPECT_EQ(pwd_policy_chk_pwd_is_over_min_size("abc", 3), PWD_POLICY_RESULT_TOO_SMALL);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd over min-size chk para error, pwd_len(4)!\n",
        "PWD_POLICY: pwd over min-size chk, pwd min-size(10), pwd_len(3)!\n",
    };
    EXPECT_EQ(debug_lines(), expected);
}

// An empty text passes both class tests, since no character breaks the rule. A null text or a
// wrong length gives 0 from both, the same value as a plain "no".
TEST_F(BasicChecksTest, ClassTestsTable) {
    struct Case {
        const char *pwd;
        int pwd_len;
        int all_digital;
        // Letters of either case count; a space or a byte above ASCII, as in the two-byte row,
        // does not.
        int all_character;
    } const cases[] = {
        {"", 0, 1, 1},      {"0123456789", 10, 1, 0}, {"abcXYZ", 6, 0, 1}, {"ABC", 3, 0, 1},
        {"abc1", 4, 0, 0},  {" ", 1, 0, 0},           {"12a", 3, 0, 0},    {"abc", 4, 0, 0},
        {nullptr, 0, 0, 0}, {"\xc3\xa9", 2, 0, 0},    {"9", 1, 1, 0},      {"12", -1, 0, 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(pwd_policy_chk_is_all_digital(c.pwd, c.pwd_len), c.all_digital)
            << "row with pwd_len " << c.pwd_len;
        EXPECT_EQ(pwd_policy_chk_is_all_character(c.pwd, c.pwd_len), c.all_character)
            << "row with pwd_len " << c.pwd_len;
    }
}

TEST_F(BasicChecksTest, ClassTestsMaskThePasswordInTheirLines) {
    debug_on();
    clear_logs();
    pwd_policy_chk_is_all_digital("secret42", 8);
    pwd_policy_chk_is_all_character("secret42", 8);
    // A length of 3 for eight characters takes the error path, whose line has no password field,
    // masked or not.
    pwd_policy_chk_is_all_digital("secret42", 3);
    pwd_policy_chk_is_all_character(nullptr, 3);
    const std::vector<std::string> expected = {
        "PWD_POLICY: all digital chk ret(0), pwd_str(*****), pwd_len(8)!\n",
        "PWD_POLICY: pwd all character chk ret(0), pwd_str(*****), pwd_len(8)!\n",
        "PWD_POLICY: all digital chk para error, pwd_len(3)!\n",
        "PWD_POLICY: pwd all character chk para error, pwd_len(3)!\n",
    };
    EXPECT_EQ(debug_lines(), expected);
    EXPECT_FALSE(any_log_contains("secret42")) << "a debug line carries the password";
}

TEST_F(BasicChecksTest, CaseInsensitiveSearch) {
    const char *str = "xyALICEz";
    // The operands are char pointers, so EXPECT_EQ compares addresses: the result must point into
    // str itself, here at offset 2.
    EXPECT_EQ(pwd_policy_strstri(str, "alice"), str + 2);
    // The text ends one letter before the name is complete, so a partial match at the end must not
    // count.
    EXPECT_EQ(pwd_policy_strstri("xyALIC", "alice"), nullptr);
    const char *at_start = "Bob1";
    EXPECT_EQ(pwd_policy_strstri(at_start, "bob"), at_start);
    // An empty name matches at the start of a non-empty text, but an empty text gives nullptr even
    // for an empty name, unlike strstr.
    EXPECT_EQ(pwd_policy_strstri(at_start, ""), at_start);
    EXPECT_EQ(pwd_policy_strstri("", ""), nullptr);
    EXPECT_EQ(pwd_policy_strstri("", "a"), nullptr);
    EXPECT_EQ(pwd_policy_strstri(nullptr, "a"), nullptr);
    EXPECT_EQ(pwd_policy_strstri("a", nullptr), nullptr);
    const char *twice = "aBcabc";
    // Matches start at offsets 0 and 3; the first one is returned.
    EXPECT_EQ(pwd_policy_strstri(twice, "ABC"), twice);
}

TEST_F(BasicChecksTest, SearchLineMasksTheTextAndShowsTheName) {
    debug_on();
    clear_logs();
    pwd_policy_strstri("hunter2alice", "alice");
    // A null text adds no line, which is why one line is expected for two calls.
    pwd_policy_strstri(nullptr, "alice");
    const std::vector<std::string> expected = {"PWD_POLICY: [str: *****][sub_str: alice]!\n"};
    EXPECT_EQ(debug_lines(), expected);
}

}  // namespace
}  // namespace pwd_policy_test
