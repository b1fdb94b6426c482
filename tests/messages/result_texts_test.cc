// SPDX-License-Identifier: Apache-2.0
// The user texts of every result in every family, cut to the caller's buffer,
// and the cases that leave the buffer as it was.
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// The texts with a configured minimum size of 12; nullptr: no text.
struct ExpectedTexts {
    int result;
    const char *result_string;  // also proc type 1
    const char *notice;         // proc type 2
    const char *error;          // proc type 3
};

// A null entry means the call returns 0 and leaves the buffer zeroed. The columns are not simple
// variations of each other: result 5 has no notice, and its error text has a space before the line
// end that the result string lacks.
const ExpectedTexts kExpected[] = {
    {0, nullptr, nullptr, nullptr},
    {1, "Error: The password cannot be the same as the username.\r\n",
     "\r\nThe password cannot be the same as the username.\r\n",
     "\r\nError: The password cannot be the same as the username.\r\n"},
    {2,
     "Error: The password must contain at least three of the following four types of characters: "
     "uppercase letters, lowercase letters, symbols and numbers.\r\n",
     "\r\nThe password must contain at least three of the following four types of characters: "
     "uppercase letters, lowercase letters, symbols and numbers.\r\n",
     "\r\nError: The password must contain at least three of the following four types of "
     "characters: uppercase letters, lowercase letters, symbols and numbers.\r\n"},
    {3, "Error: The password must contain at least 12 characters.\r\n",
     "\r\nThe password must contain at least 12 characters.\r\n",
     "\r\nError: The password must contain at least 12 characters.\r\n"},
    {4, nullptr, "\r\nThe password has passed of life cycle!\r\n", nullptr},
    {5, "Error: The password has been used before.\r\n", nullptr,
     "\r\nError: The password has been used before. \r\n"},
    {6, "Warning: The password is too weak, so security risks exist.\r\n",
     "\r\nThe password is too weak, so security risks exist. Please change the password!\r\n",
     "\r\nWarning: The password is too weak, so security risks exist.\r\n"},
    {7, "User_access reject: invalid password, the password param is illegal.\r\n", nullptr,
     nullptr},
    {8, nullptr, "\r\nUser's password will expire soon. Please check it!\r\n", nullptr},
    {9, "Error: The password cannot be similar to the username.\r\n",
     "\r\nThe password cannot be similar to the username.\r\n",
     "\r\nError: The password cannot be similar to the username.\r\n"},
    {10, nullptr, nullptr, nullptr},
    {-1, nullptr, nullptr, nullptr},
    {INT_MIN, nullptr, nullptr, nullptr},
    {INT_MAX, nullptr, nullptr, nullptr},
};

// One way of asking for a text: the result string or a proc type.
struct Family {
    const char *name;
    // Zero is free to serve as this marker because it is not an accepted proc type; the formatter
    // refuses it, as the untouched-buffer cases below check.
    int proc_type;  // 0: pwd_policy_format_result_string
    // A pointer to member picks the column of ExpectedTexts that holds this family's texts, so one
    // loop can serve all the families.
    const char *ExpectedTexts::*text;
};

// The first two rows share a column on purpose: the result string and the proc result must give
// identical bytes through different entry points.
const Family kFamilies[] = {
    {"result string", 0, &ExpectedTexts::result_string},
    {"proc result", PWD_POLICY_PROC_RESULT, &ExpectedTexts::result_string},
    {"proc notice", PWD_POLICY_PROC_NOTICE, &ExpectedTexts::notice},
    {"proc error", PWD_POLICY_PROC_ERROR, &ExpectedTexts::error},
};

int format(const Family &family, int result, char *buffer, int size) {
    return family.proc_type == 0
               ? pwd_policy_format_result_string(result, buffer, size)
               : pwd_policy_format_proc_string(result, family.proc_type, buffer, size);
}

// The fill must not be zero, or a buffer the formatter cleared could not be told from one it never
// touched.
constexpr char kFill = 'x';
constexpr int kGuard = 8;

class ResultTextsTest : public SettingsTest {
  protected:
    // The base set-up runs first, and the minimum is configured after it. The value has to stay 12
    // to match the number written into the result 3 texts of kExpected.
    void SetUp() override {
        SettingsTest::SetUp();
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, 12);
    }
    // A buffer of size bytes and a guard behind it, all holding kFill.
    static std::vector<char> filled(int size) {
        return std::vector<char>(static_cast<size_t>(size + kGuard), kFill);
    }
    // size bytes: text cut to size - 2 characters, then zeros; the guard kept.
    static std::string expected_bytes(const char *text, int size) {
        // Starting from all zeros covers the tail too: the formatter is expected to clear
        // everything after the text, not just write one terminator.
        std::string bytes(static_cast<size_t>(size), '\0');
        // The size check also protects the subtraction. For size 1, size - 2 is -1, which becomes
        // a huge size_t, so min would keep the whole text and the string would outgrow the buffer.
        // With size 10, 8 characters are kept and 2 zeros follow.
        if (text != nullptr && size > 2) {
            const size_t kept = std::min(std::strlen(text), static_cast<size_t>(size - 2));
            bytes.replace(0, kept, text, kept);
        }
        return bytes + std::string(kGuard, kFill);
    }
};

TEST_F(ResultTextsTest, EveryResultInEveryFamily) {
    // Large enough that no text is cut: the longest, the error for result 2, has 153 characters.
    constexpr int kSize = 256;
    for (const Family &family : kFamilies) {
        for (const ExpectedTexts &expected : kExpected) {
            const char *text = expected.*family.text;
            std::vector<char> buffer = filled(kSize);
            EXPECT_EQ(format(family, expected.result, buffer.data(), kSize), text ? 1 : 0)
                << family.name << ", result " << expected.result;
            // The strings are built from iterators, not from a C string, so the comparison runs
            // past the first NUL and includes the zero tail and the guard.
            EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected_bytes(text, kSize))
                << family.name << ", result " << expected.result;
        }
    }
}

// With this proc type the result is not looked at: even 10, -1 and INT_MIN, which have no text
// anywhere, return 1 and leave 32 zero bytes.
TEST_F(ResultTextsTest, ProcTypeNoneClearsTheBufferAndSucceeds) {
    for (const ExpectedTexts &expected : kExpected) {
        std::vector<char> buffer = filled(32);
        EXPECT_EQ(
            pwd_policy_format_proc_string(expected.result, PWD_POLICY_PROC_NONE, buffer.data(), 32),
            1)
            << "result " << expected.result;
        EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected_bytes(nullptr, 32))
            << "result " << expected.result;
    }
}

// Around each text's length: the text cut to size - 2 characters, the last
// byte zero, nothing written past the buffer, and still reported as written.
TEST_F(ResultTextsTest, BufferSizesAroundEachText) {
    for (const Family &family : kFamilies) {
        for (const ExpectedTexts &expected : kExpected) {
            const char *text = expected.*family.text;
            if (text == nullptr) continue;
            const int length = static_cast<int>(std::strlen(text));
            // The first text of the result string family has 57 characters. Size 57 keeps 55 of
            // them, 58 keeps 56, 59 is the first to hold it whole and 60 leaves a spare zero.
            // Sizes 1 and 2 hold no character at all, and the call still returns 1.
            for (int size : {1, 2, 3, length - 1, length, length + 1, length + 2, length + 3}) {
                std::vector<char> buffer = filled(size);
                EXPECT_EQ(format(family, expected.result, buffer.data(), size), 1)
                    << family.name << ", result " << expected.result << ", size " << size;
                EXPECT_EQ(std::string(buffer.begin(), buffer.end()), expected_bytes(text, size))
                    << family.name << ", result " << expected.result << ", size " << size;
            }
        }
    }
}

TEST_F(ResultTextsTest, WholeTextNeedsItsLengthPlusTwo) {
    const char *text = "Error: The password cannot be the same as the username.\r\n";
    const int length = static_cast<int>(std::strlen(text));
    std::vector<char> buffer = filled(length + 2);
    ASSERT_EQ(pwd_policy_format_result_string(1, buffer.data(), length + 2), 1);
    EXPECT_STREQ(buffer.data(), text);
    // One byte less than needed costs one character: with a length of 57, a size of 58 keeps 56,
    // so the text ends in the carriage return without its line feed. The return value is 1 in both
    // cases, so a caller cannot learn from it that the text was cut.
    buffer = filled(length + 1);
    ASSERT_EQ(pwd_policy_format_result_string(1, buffer.data(), length + 1), 1);
    EXPECT_EQ(std::string(buffer.data()), std::string(text, static_cast<size_t>(length - 1)));
}

// Refused arguments return 0 and leave the buffer alone, unlike a valid call for a result without
// text, which also returns 0 but clears it. A caller that ignores the return value may therefore
// still see old contents.
TEST_F(ResultTextsTest, UntouchedBufferCases) {
    struct Case {
        bool proc;  // false: pwd_policy_format_result_string
        int proc_type;
        int size;
        const char *line;
    } const cases[] = {
        {false, 0, 0, "PWD_POLICY: pwd format result str para error, result_str_len(0)!\r\n"},
        {false, 0, -1, "PWD_POLICY: pwd format result str para error, result_str_len(-1)!\r\n"},
        {false, 0, INT_MIN,
         "PWD_POLICY: pwd format result str para error, result_str_len(-2147483648)!\r\n"},
        {true, PWD_POLICY_PROC_ERROR, 0,
         "PWD_POLICY: pwd format proc str para error, result_str_len(0)!\r\n"},
        {true, PWD_POLICY_PROC_NONE, -7,
         "PWD_POLICY: pwd format proc str para error, result_str_len(-7)!\r\n"},
        {true, 0, 16, "PWD_POLICY: pwd format proc str para result_type(1), proc_type(0)!\r\n"},
        {true, 5, 16, "PWD_POLICY: pwd format proc str para result_type(1), proc_type(5)!\r\n"},
    };
    debug_on();
    for (const Case &c : cases) {
        clear_logs();
        // The real buffer has 16 bytes whatever size the row claims, so a stray write would land
        // in memory the test owns and show up in the comparison.
        std::vector<char> buffer = filled(16);
        const int result =
            c.proc ? pwd_policy_format_proc_string(1, c.proc_type, buffer.data(), c.size)
                   : pwd_policy_format_result_string(1, buffer.data(), c.size);
        EXPECT_EQ(result, 0) << c.line;
        EXPECT_EQ(buffer, filled(16)) << c.line;
        // The row with PWD_POLICY_PROC_NONE and size -7 shows that the size is checked before the
        // proc type, since that type otherwise succeeds. An unknown proc type has no error line of
        // its own; only the usual parameter line appears.
        EXPECT_EQ(debug_lines(), std::vector<std::string>{c.line});
    }
}

TEST_F(ResultTextsTest, AbsentBuffer) {
    debug_on();
    EXPECT_EQ(pwd_policy_format_result_string(1, nullptr, 64), 0);
    // The missing buffer is refused even for the proc type that needs no text. The size of 64 is
    // valid, so the pointer alone causes the refusal, though the logged line mentions only the
    // length.
    EXPECT_EQ(pwd_policy_format_proc_string(1, PWD_POLICY_PROC_NONE, nullptr, 64), 0);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd format result str para error, result_str_len(64)!\r\n",
        "PWD_POLICY: pwd format proc str para error, result_str_len(64)!\r\n",
    };
    EXPECT_EQ(debug_lines(), expected);
}

TEST_F(ResultTextsTest, UnknownProcTypesKeepEarlierText) {
    for (int proc_type : {0, 5, -1, INT_MIN, INT_MAX}) {
        char buffer[32] = "earlier text";
        EXPECT_EQ(pwd_policy_format_proc_string(1, proc_type, buffer, sizeof buffer), 0)
            << "proc type " << proc_type;
        EXPECT_STREQ(buffer, "earlier text") << "proc type " << proc_type;
    }
}

// The minimum size is the one configured when the text is made.
TEST_F(ResultTextsTest, MinimumSizeReadWhenFormatting) {
    struct Case {
        int min_size;  // INT_MIN: no file
        const char *shown;
    } const cases[] = {{INT_MIN, "-1"}, {-5, "-1"}, {0, "0"}, {8, "8"}, {2147483647, "2147483647"}};
    for (const Case &c : cases) {
        // INT_MIN removes the setting. Both an absent setting and a negative one such as -5 are
        // shown as -1, while 0 is kept as a real value.
        set_or_remove(PWD_POLICY_ENV_PWD_MIN_SIZE, c.min_size);
        const std::string at_least = std::string("at least ") + c.shown + " characters.\r\n";
        for (const Family &family : kFamilies) {
            char buffer[128];
            // The test must stop here on failure: buffer has no initial value, and a text shorter
            // than at_least would make the subtraction below wrap and substr throw.
            ASSERT_EQ(format(family, PWD_POLICY_RESULT_TOO_SMALL, buffer, sizeof buffer), 1);
            const std::string text = buffer;
            // Only the end is compared, because the families begin differently, with a line break,
            // with "Error: " or with both, but finish with the same words.
            EXPECT_EQ(text.substr(text.size() - at_least.size()), at_least)
                << family.name << " with minimum " << c.min_size;
        }
    }
}

TEST_F(ResultTextsTest, DebugLines) {
    debug_on();
    char buffer[64];
    EXPECT_EQ(pwd_policy_format_result_string(2, buffer, sizeof buffer), 1);
    // This call logs two lines, its own and then that of the result string function, because the
    // proc result is produced through that function. The three calls therefore give four lines.
    EXPECT_EQ(pwd_policy_format_proc_string(9, PWD_POLICY_PROC_RESULT, buffer, sizeof buffer), 1);
    EXPECT_EQ(pwd_policy_format_proc_string(-3, PWD_POLICY_PROC_NOTICE, buffer, sizeof buffer), 0);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd format result str para result(2)!\r\n",
        "PWD_POLICY: pwd format proc str para result_type(9), proc_type(1)!\r\n",
        "PWD_POLICY: pwd format result str para result(9)!\r\n",
        "PWD_POLICY: pwd format proc str para result_type(-3), proc_type(2)!\r\n",
    };
    EXPECT_EQ(debug_lines(), expected);
    // Making a text for the user must not record a rejection; that line belongs to the print
    // function alone.
    EXPECT_TRUE(user_access_lines().empty());
}

TEST_F(ResultTextsTest, EachLineHasItsOwnGate) {
    debug_on();
    // The hook switches debug off as soon as the first record is logged, in the middle of the call
    // under test.
    set_log_hook([this](const LogRecord &) { debug_off(); });
    char buffer[64];
    EXPECT_EQ(pwd_policy_format_proc_string(1, PWD_POLICY_PROC_RESULT, buffer, sizeof buffer), 1);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd format proc str para result_type(1), proc_type(1)!\r\n"};
    // This call normally logs two lines. Only the first appears, so the debug setting is read
    // again before each line and not once per call, and the text is still made.
    EXPECT_EQ(debug_lines(), expected);
}

}  // namespace
}  // namespace pwd_policy_test
