// SPDX-License-Identifier: Apache-2.0
// The strength check: the byte classes, the pass rule under both flags, when
// each flag is read, and its debug lines.
#include <cstring>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

// Checks how the strength check sorts bytes into classes and turns them into a verdict. Upper
// case, lower case and digits together pass under either printable flag; two of these classes plus
// a symbol pass only when that flag is 1. The strong flag does not change what passes, only which
// code a present but failing password gets, and failure() gives the tests that code. The tests
// write both flags, call the check, then compare the code and, with debug on, the lines. Hooks
// change the flags or the debug switch during a call to show when each is read.
class StrengthCheckTest : public SettingsTest {
  protected:
    // Writes both flags each time, so that a loop or a hook that changed one leaves nothing behind
    // for the next call.
    void set_flags(int strong, int printable) {
        set(PWD_POLICY_ENV_STRONG, strong);
        set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, printable);
    }
    // What a failing password gives under the strong flag.
    static int failure(int strong) {
        // Holds only for a password that is present and has the right length. An absent one is too
        // simple under either flag, and a wrong length is a parameter error.
        return strong == 1 ? PWD_POLICY_RESULT_TOO_SIMPLE : PWD_POLICY_RESULT_WEAK;
    }
};

// The 32 symbols, written out independently of the library's ranges.
const std::string kSymbols = " !\"#$%&'()*+,-./:;<=>@[\\]^_`{|}~";

// Every row runs under all four flag combinations. "abc123!" has lower case, a digit and a symbol:
// it passes with the printable flag and otherwise gives 2 or 6, depending on the strong flag.
TEST_F(StrengthCheckTest, PassTableUnderBothFlags) {
    // Some literals below are split because a hex escape takes in every hex digit that follows:
    // "\x7f1" would be read as one escape, not as the byte 0x7f and the digit 1.
    struct Case {
        const char *pwd;
        bool passes_without_printable;
        bool passes_with_printable;
    } const cases[] = {
        {"Abc123", true, true},
        {"aB3", true, true},  // the size is not this check's concern
        {"abcdefgh", false, false},
        {"abc123!", false, true},
        {"abc123?", false, false},  // the question mark is no symbol
        {"abc123 ", false, true},   // a space is
        {"ABC123", false, false},
        {"ABCdef", false, false},
        {"abc!@#$%^&*", false, false},  // one class plus symbols
        {"aaaaaaa1", false, false},     // repetition does not count
        {"1111111!", false, false},
        {"\xc3\xa9\xc3\xa8\xe4\xb8\xad\xe6\x96\x87", false, false},
        {"\xc3\x89t\xc3\xa9"
         "1!",
         false, true},  // only 't', '1', '!' count
        {"ab\x7f"
         "1",
         false, false},
        {"AB\x01"
         "1",
         false, false},
        {"", false, false},
    };
    for (int strong = 0; strong <= 1; ++strong) {
        for (int printable = 0; printable <= 1; ++printable) {
            set_flags(strong, printable);
            for (const Case &c : cases) {
                const bool passes =
                    printable == 1 ? c.passes_with_printable : c.passes_without_printable;
                // The length is the byte count, not the number of characters, so the rows with
                // multi-byte letters pass the argument test and really reach the scan.
                EXPECT_EQ(pwd_policy_chk_pwd_is_strong(c.pwd, static_cast<int>(std::strlen(c.pwd))),
                          passes ? PWD_POLICY_RESULT_OK : failure(strong))
                    << "row \"" << c.pwd << "\", strong " << strong << ", printable " << printable;
            }
        }
    }
}

// Lower-case letters and a digit (two classes) plus one byte of every value:
// with the printable-character flag the password passes exactly for an
// upper-case letter (third class) or one of the 32 symbols.
TEST_F(StrengthCheckTest, EveryByteValueByItsClass) {
    set_flags(1, 1);
    // Starts at 1 because a zero byte would end the C string after "ab1", and the length 4 would
    // then be refused as a mismatch.
    for (int byte = 1; byte < 256; ++byte) {
        const std::string pwd = std::string("ab1") + static_cast<char>(byte);
        // Compares the int and not the char, which may be signed and negative from 0x80 on.
        const bool upper = byte >= 'A' && byte <= 'Z';
        // The question mark is missing from the list, so this loop expects it to be rejected like
        // a control character.
        const bool symbol = kSymbols.find(static_cast<char>(byte)) != std::string::npos;
        EXPECT_EQ(pwd_policy_chk_pwd_is_strong(pwd.c_str(), static_cast<int>(pwd.size())),
                  upper || symbol ? PWD_POLICY_RESULT_OK : PWD_POLICY_RESULT_TOO_SIMPLE)
            << "byte 0x" << std::hex << byte;
    }
    // The list is the yardstick for the loop above, so a symbol lost or added while editing it
    // must show up here.
    EXPECT_EQ(kSymbols.size(), 32u);
}

// The absent password is judged before the length: with -1 it still gives 2 and not 7, and strong
// 0 does not soften it to a warning. For a present password of 6 bytes, 5, 7 and -1 are all
// refused, again whatever the strong flag says.
TEST_F(StrengthCheckTest, AbsentPasswordAndLengthMismatch) {
    struct Case {
        const char *pwd;
        int pwd_len;
        int strong;
        int result;
    } const cases[] = {
        {nullptr, 8, 0, PWD_POLICY_RESULT_TOO_SIMPLE},
        {nullptr, 8, 1, PWD_POLICY_RESULT_TOO_SIMPLE},
        {nullptr, -1, 0, PWD_POLICY_RESULT_TOO_SIMPLE},
        {"Abc123", 5, 1, PWD_POLICY_RESULT_PARAM_ILLEGAL},
        {"Abc123", 7, 0, PWD_POLICY_RESULT_PARAM_ILLEGAL},
        {"Abc123", -1, 1, PWD_POLICY_RESULT_PARAM_ILLEGAL},
        {"", 1, 1, PWD_POLICY_RESULT_PARAM_ILLEGAL},
    };
    for (const Case &c : cases) {
        set_flags(c.strong, 1);
        EXPECT_EQ(pwd_policy_chk_pwd_is_strong(c.pwd, c.pwd_len), c.result)
            << (c.pwd ? c.pwd : "(absent)") << " with pwd_len " << c.pwd_len;
    }
}

// The lines show how far a call got. A wrong length is reported before the flag line, so that line
// stands alone; an absent password ends after the second line. A pass is announced only under the
// printable flag, while a failure always names the flag state it was judged under.
TEST_F(StrengthCheckTest, DebugLines) {
    const std::string flag_on = "PWD_POLICY: pwd strong chk strong enable flag(1)!\n";
    const std::string flag_off = "PWD_POLICY: pwd strong chk strong enable flag(0)!\n";
    struct Case {
        const char *pwd;
        int pwd_len;
        int strong;
        int printable;
        int result;
        std::vector<std::string> lines;
    } const cases[] = {
        {"Zq7secret",
         8,
         1,
         1,
         PWD_POLICY_RESULT_PARAM_ILLEGAL,
         {"PWD_POLICY: pwd strong chk para error, pwd_len(8)!\n"}},
        {nullptr,
         6,
         0,
         0,
         PWD_POLICY_RESULT_TOO_SIMPLE,
         {flag_off, "PWD_POLICY: pwd strong chk pwd_str(null), pwd_len(6)!\n"}},
        {"Zq7secret",
         9,
         1,
         0,
         PWD_POLICY_RESULT_OK,
         {flag_on, "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(9)!\n"}},
        {"Zq7secret",
         9,
         1,
         1,
         PWD_POLICY_RESULT_OK,
         {flag_on, "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(9)!\n",
          "PWD_POLICY: pwd strong chk strong success!\n"}},
        {"zq7secret",
         9,
         1,
         0,
         PWD_POLICY_RESULT_TOO_SIMPLE,
         {flag_on, "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(9)!\n",
          "PWD_POLICY: pwd strong chk strong failed[without printable flag]!\n"}},
        {"zq7secret",
         9,
         0,
         1,
         PWD_POLICY_RESULT_WEAK,
         {flag_off, "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(9)!\n",
          "PWD_POLICY: pwd strong chk strong failed[with printable flag]!\n"}},
        {"",
         0,
         1,
         1,
         PWD_POLICY_RESULT_TOO_SIMPLE,
         {flag_on, "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(0)!\n",
          "PWD_POLICY: pwd strong chk strong failed[with printable flag]!\n"}},
        {"",
         0,
         0,
         0,
         PWD_POLICY_RESULT_WEAK,
         {flag_off, "PWD_POLICY: pwd strong chk pwd_str(*****), pwd_len(0)!\n",
          "PWD_POLICY: pwd strong chk strong failed[without printable flag]!\n"}},
    };
    for (const Case &c : cases) {
        set_flags(c.strong, c.printable);
        debug_on();
        // Comes after the settings and the switch are written, so that the comparison sees nothing
        // but the lines of this call.
        clear_logs();
        EXPECT_EQ(pwd_policy_chk_pwd_is_strong(c.pwd, c.pwd_len), c.result)
            << "row with pwd_len " << c.pwd_len;
        EXPECT_EQ(debug_lines(), c.lines) << "row with pwd_len " << c.pwd_len;
        // Both spellings, "Zq7secret" and "zq7secret", end in this text, so one search serves the
        // rows that have a real password.
        EXPECT_FALSE(any_log_contains("secret")) << "a debug line carries the password";
    }
}

// The strong flag is read before the two first lines, the printable-character
// flag only after the scan: switching files between lines shows both moments.
TEST_F(StrengthCheckTest, StrongFlagReadBeforeAndPrintableFlagAfterTheScan) {
    set_flags(1, 0);
    debug_on();
    // Only the second line contains "pwd_str(", so both files change after the strong flag has
    // been printed and before the verdict.
    set_log_hook([this](const LogRecord &record) {
        if (record.text.find("pwd_str(") != std::string::npos) {
            set(PWD_POLICY_ENV_STRONG, 0);
            set(PWD_POLICY_ENV_PRINTABLE_CHARACTER, 1);
        }
    });
    // Lower case, a digit and a symbol fail while the printable flag is 0, so the pass proves that
    // the new value 1 was used.
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong("abc123!", 7), PWD_POLICY_RESULT_OK);
    EXPECT_EQ(debug_lines().back(), "PWD_POLICY: pwd strong chk strong success!\n");

    // Strong read as 1 before the switch: the failure is still an error.
    set_flags(1, 0);
    clear_logs();
    // A strong flag read late would give the warning 6 here. The last line, with the printable
    // flag on, shows that the other flag was still taken from the changed file.
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong("abcdefgh", 8), PWD_POLICY_RESULT_TOO_SIMPLE);
    EXPECT_EQ(debug_lines().back(),
              "PWD_POLICY: pwd strong chk strong failed[with printable flag]!\n");
}

TEST_F(StrengthCheckTest, EachLineHasItsOwnGate) {
    set_flags(1, 1);
    debug_on();
    // The flag line is the first one logged, so it is the only one to get out before the hook
    // closes the switch.
    set_log_hook([this](const LogRecord &) { debug_off(); });
    // A full verdict despite the silence: scan and flag reading do not depend on debug being on.
    EXPECT_EQ(pwd_policy_chk_pwd_is_strong("abcdefgh", 8), PWD_POLICY_RESULT_TOO_SIMPLE);
    const std::vector<std::string> expected = {
        "PWD_POLICY: pwd strong chk strong enable flag(1)!\n"};
    EXPECT_EQ(debug_lines(), expected);
}

}  // namespace
}  // namespace pwd_policy_test
