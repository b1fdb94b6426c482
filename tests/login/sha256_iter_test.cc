// SPDX-License-Identifier: Apache-2.0
// The iteration count and its setter.
#include <climits>
#include <string>
#include <vector>

#include "sha256_fixture.h"

namespace pwd_policy_test {
namespace {

using Sha256IterTest = Sha256Test;

// Every row starts from the same known count and makes one setter call, then checks the return
// value, the count left behind and the exact debug output.
TEST_F(Sha256IterTest, SetterTable) {
    struct Case {
        int iter;
        int type;
        int result;
        int count_after;  // -2: unchanged
        const char *line;
    } const cases[] = {
        {5, PWD_ENCRYPT_SHA256, 0, 5, "pwd encrypt type is: 1, iter is: 5\r\n"},
        {0, PWD_ENCRYPT_SHA256, 0, 0, "pwd encrypt type is: 1, iter is: 0\r\n"},
        {INT_MAX, PWD_ENCRYPT_SHA256, 0, INT_MAX,
         "pwd encrypt type is: 1, iter is: 2147483647\r\n"},
        {-1, PWD_ENCRYPT_SHA256, -1, -2, "iter is error!\r\n"},
        {INT_MIN, PWD_ENCRYPT_SHA256, -1, -2, "iter is error!\r\n"},
        {7, 2, -1, -2, "pwd encrypt type is: 2, iter is: 7\r\n"},
        {7, 0, -1, -2, "pwd encrypt type is: 0, iter is: 7\r\n"},
        {-5, 2, -1, -2, "iter is error!\r\n"},
    };
    debug_on();
    for (const Case &c : cases) {
        // 1234 is no row's input, so a refused call that still stored its argument would show. For
        // {7, 2} the setter returns -1 and the count must still read 1234, not 7.
        pwd_sha256_iter = 1234;
        clear_logs();
        EXPECT_EQ(login_pwd_set_iter(c.iter, c.type), c.result) << c.iter << "/" << c.type;
        EXPECT_EQ(pwd_sha256_iter, c.count_after == -2 ? 1234 : c.count_after)
            << c.iter << "/" << c.type;
        // Comparing the whole list also demands exactly one line per call. The row {-5, 2} is
        // wrong in both arguments yet expects only the iter line, which pins the count being
        // checked before the type.
        EXPECT_EQ(debug_lines(), std::vector<std::string>{c.line}) << c.iter << "/" << c.type;
    }
}

// The count is read at every call: a change made by the setter, or by
// assigning the variable, moves every later encoding.
TEST_F(Sha256IterTest, EncodingFollowsTheCurrentCount) {
    ASSERT_EQ(login_pwd_set_iter(2, PWD_ENCRYPT_SHA256), 0);
    const std::string two = encode("hunter2", "0123456789");
    ASSERT_EQ(login_pwd_set_iter(3, PWD_ENCRYPT_SHA256), 0);
    const std::string three = encode("hunter2", "0123456789");
    EXPECT_NE(two, three);
    // Assigning the variable bypasses the setter. Getting the earlier text back also shows that
    // password, salt and count alone decide it.
    pwd_sha256_iter = 2;
    EXPECT_EQ(encode("hunter2", "0123456789"), two);
    EXPECT_EQ(login_chk_password("hunter2", two.c_str(), PWD_ENCRYPT_SHA256), 1);
    // The password is right, but this text was made with a count of 3 and is now checked with 2.
    // Changing the count therefore stops texts stored under the old one from verifying.
    EXPECT_EQ(login_chk_password("hunter2", three.c_str(), PWD_ENCRYPT_SHA256), 0);
}

}  // namespace
}  // namespace pwd_policy_test
