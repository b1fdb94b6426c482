// SPDX-License-Identifier: Apache-2.0
// The user-access lines of rejected passwords.
#include <climits>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using PrintResultInfoTest = SettingsTest;

// Each result is logged with debug off and then on, and the complete list of records is compared,
// so an extra, missing or reordered line fails as well as a wrong text.
TEST_F(PrintResultInfoTest, EveryResultWithAndWithoutDebug) {
    struct Case {
        int result;
        const char *line;  // with a minimum size of 12; nullptr: none
    } const cases[] = {
        {0, nullptr},
        {1, "User_access reject: invalid password, the password is same as username.\r\n"},
        {2, "User_access reject: invalid password, the password is too simple.\r\n"},
        {3, "User_access reject: invalid password, the password is too small, min-size(12).\r\n"},
        {4, nullptr},
        {5, "User_access reject: invalid password, the password is repeated.\r\n"},
        {6, nullptr},
        {7, "User_access reject: invalid password, the password param is illegal.\r\n"},
        {8, nullptr},
        {9, "User_access reject: invalid password, the password is similar to username.\r\n"},
        {10, nullptr},
        {-1, nullptr},
        {INT_MIN, nullptr},
    };
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 12);
    // Debug must only add a line. Result 4 gives no record with debug 0 and one with debug 1;
    // result 1 gives one and then two.
    for (int debug = 0; debug <= 1; ++debug) {
        set(PWD_POLICY_ENV_DEBUG_API, debug);
        for (const Case &c : cases) {
            clear_logs();
            pwd_policy_print_result_info(c.result);
            std::vector<LogRecord> expected;
            if (debug == 1) {
                // The debug record goes in first because the function reports its argument before
                // it logs the rejection. It is expected for every result, even -1 and INT_MIN,
                // which have no user-access line.
                expected.push_back({7, "UNKNOW_MODULE", "DEBUG", 2,
                                    "PWD_POLICY: pwd print result info para result(" +
                                        std::to_string(c.result) + ")!\r\n"});
            }
            if (c.line != nullptr) expected.push_back({3, "PWD_POLICY", "USER_ACCESS", 1, c.line});
            const std::vector<LogRecord> got = logs();
            // This has to stop the test on a mismatch: the loop below runs to the size of got and
            // indexes expected with the same i, so differing sizes could read past the end.
            ASSERT_EQ(got.size(), expected.size()) << "result " << c.result << ", debug " << debug;
            for (size_t i = 0; i < got.size(); ++i) {
                EXPECT_EQ(got[i].level, expected[i].level)
                    << "result " << c.result << ", line " << i;
                EXPECT_EQ(got[i].module, expected[i].module) << "result " << c.result;
                EXPECT_EQ(got[i].category, expected[i].category) << "result " << c.result;
                EXPECT_EQ(got[i].kind, expected[i].kind) << "result " << c.result;
                EXPECT_EQ(got[i].text, expected[i].text) << "result " << c.result;
            }
        }
    }
}

// The minimum size is the one configured when the line is logged.
TEST_F(PrintResultInfoTest, MinimumSizeReadWhenLogging) {
    // With no setting present the line is still logged, and the minimum is printed as -1.
    remove_setting(PWD_POLICY_ENV_PWD_MIN_SIZE);
    pwd_policy_print_result_info(PWD_POLICY_RESULT_TOO_SMALL);
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 9);
    pwd_policy_print_result_info(PWD_POLICY_RESULT_TOO_SMALL);
    const std::vector<std::string> expected = {
        "User_access reject: invalid password, the password is too small, min-size(-1).\r\n",
        "User_access reject: invalid password, the password is too small, min-size(9).\r\n",
    };
    // The logs are not cleared between the two calls, so both lines are here in call order, each
    // with the minimum in force at its own call.
    EXPECT_EQ(user_access_lines(), expected);
}

}  // namespace
}  // namespace pwd_policy_test
