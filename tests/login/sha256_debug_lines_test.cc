// SPDX-License-Identifier: Apache-2.0
// The SHA-256 form's debug lines: exact texts, the gate, and never a
// password, salt or stored text.
#include <string>
#include <vector>

#include "sha256_fixture.h"

namespace pwd_policy_test {
namespace {

using Sha256DebugLinesTest = Sha256Test;
using Lines = std::vector<std::string>;

// The salt has exactly the 10 characters that the encoder needs. The case table below drops its
// last one to get the "salt len[9]" refusal.
constexpr const char *kPassword = "Pw-7qXz!secret";
constexpr const char *kSalt = "SaLt9QwErT";

// Each row lists the complete sequence of lines for one call, so an added, missing or reordered
// line fails it. The null rows expect a single line, which shows that input and output are checked
// before the salt is reported.
TEST_F(Sha256DebugLinesTest, EncoderLines) {
    // The count shows up in the expected texts as iter[3]; changing it here means changing those
    // rows too.
    ASSERT_EQ(login_pwd_set_iter(3, PWD_ENCRYPT_SHA256), 0);
    char out[PWD_POLICY_SHA256_TEXT_SIZE];
    struct Case {
        const char *input;
        char *output;
        const char *salt;
        int result;
        Lines lines;
    } const cases[] = {
        {kPassword,
         out,
         kSalt,
         0,
         {"salt is not null[*****]\r\n", "input[*****] salt[*****] iter[3]\r\n",
          "output[*****]\r\n"}},
        {kPassword,
         out,
         nullptr,
         0,
         {"salt is null, distributed by password.\r\n", "input[*****] salt[*****] iter[3]\r\n",
          "output[*****]\r\n"}},
        {kPassword,
         out,
         "SaLt9QwEr",
         -1,
         {"salt is not null[*****]\r\n", "salt len[9] is error!\r\n"}},
        {kPassword, out, "", -1, {"salt is not null[*****]\r\n", "salt len[0] is error!\r\n"}},
        {nullptr, out, kSalt, -1, {"input or output is null!\r\n"}},
        {kPassword, nullptr, kSalt, -1, {"input or output is null!\r\n"}},
    };
    debug_on();
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        // Clearing per row keeps the lines of earlier calls out of the comparison.
        clear_logs();
        EXPECT_EQ(login_sha256_encrypt(c.input, c.output, c.salt), c.result) << "row " << i;
        EXPECT_EQ(debug_lines(), c.lines) << "row " << i;
    }
    // A negative count set by assignment is refused by the encoding step.
    pwd_sha256_iter = -1;
    // The assignment bypasses login_pwd_set_iter, and the fixture puts the old count back after
    // the test.
    clear_logs();
    EXPECT_EQ(login_sha256_encrypt(kPassword, out, kSalt), -1);
    // The single line also shows that the count is refused before the salt is looked at: no "salt
    // is not null" line comes first.
    EXPECT_EQ(debug_lines(), Lines{"param is null!\r\n"});
}

// Walks login_chk_password through a match, a mismatch, a malformed text, null arguments and other
// types. The lines show how far each call got before it returned.
TEST_F(Sha256DebugLinesTest, VerifierLines) {
    ASSERT_EQ(login_pwd_set_iter(3, PWD_ENCRYPT_SHA256), 0);
    // Made under the same count that the rows verify with. The count is not stored in the text, so
    // a different one would turn the matching row into a mismatch.
    const std::string stored = encode(kPassword, kSalt);
    const std::string type_line = "[login_chk_password]pwd encrypt type is: 1\r\n";
    // What a check logs once the stored text has passed the form check: one line of its own, then
    // the three lines of the encoder. The salt is "not null" here because the verifier hands over
    // the one from the stored text.
    const Lines derive = {"cleartext[*****] ciphertext[*****] iter[3]\r\n",
                          "salt is not null[*****]\r\n", "input[*****] salt[*****] iter[3]\r\n",
                          "output[*****]\r\n"};
    // Takes the first list by value, so appending to it leaves the shared lists unchanged for the
    // next row.
    auto join = [](Lines a, const Lines &b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    debug_on();
    struct Case {
        const char *clear;
        std::string text;
        // A std::string cannot stand for a null pointer, so this flag makes the loop pass nullptr
        // and ignore the text.
        bool null_text;
        int type;
        int result;
        Lines lines;
    } const cases[] = {
        {kPassword, stored, false, 1, 1, join({type_line, "ciphertext[*****]\r\n"}, derive)},
        {"wrong", stored, false, 1, 0,
         join(join({type_line, "ciphertext[*****]\r\n"}, derive),
              {"ciphertext and password compare failed!\r\n"})},
        {kPassword,
         stored.substr(0, 55),
         false,
         1,
         0,
         {type_line, "ciphertext[*****]\r\n", "ciphertext len[55] is error!\r\n",
          "ciphertext[*****] is error!\r\n"}},
        {kPassword, "", true, 1, 0, {"cleartext or ciphertext is null!\r\n"}},
        {nullptr, stored, false, 1, 0, {"cleartext or ciphertext is null!\r\n"}},
        // Another type ends the check before the stored text is looked at.
        {kPassword, "junk", false, 0, 0, {"[login_chk_password]pwd encrypt type is: 0\r\n"}},
        {kPassword, stored, false, 2, 0, {"[login_chk_password]pwd encrypt type is: 2\r\n"}},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case &c = cases[i];
        clear_logs();
        // In the row cut to 55 characters the lines end with the form error: no derivation is
        // tried on a malformed text.
        EXPECT_EQ(login_chk_password(c.clear, c.null_text ? nullptr : c.text.c_str(), c.type),
                  c.result)
            << "row " << i;
        EXPECT_EQ(debug_lines(), c.lines) << "row " << i;
    }
    // The count is taken before the form check; a negative one fails the step.
    pwd_sha256_iter = -4;
    clear_logs();
    EXPECT_EQ(login_chk_password(kPassword, stored.c_str(), PWD_ENCRYPT_SHA256), 0);
    // The well-formed text passes its check and the count of -4 is logged, then the derivation
    // fails. No "compare failed" line follows, as there is no result to compare.
    EXPECT_EQ(debug_lines(), (Lines{type_line, "ciphertext[*****]\r\n",
                                    "cleartext[*****] ciphertext[*****] iter[-4]\r\n",
                                    "param is null!\r\n", "sha256 encrypt detail failed!\r\n"}));
}

// Both calls go into one capture, so their order matters. The null call leaves just its own line,
// without the type line, so null is checked first. Type 3 leaves just the type line, so the text
// is not examined for a type this check does not handle.
TEST_F(Sha256DebugLinesTest, FormCheckCallerLines) {
    debug_on();
    clear_logs();
    EXPECT_EQ(login_chk_isgood_password(nullptr, 1), 0);
    EXPECT_EQ(login_chk_isgood_password("$1c$", 3), 0);
    const Lines expected = {"ciphertext is null!\r\n",
                            "[login_chk_isgood_password]pwd encrypt type is: 3\r\n"};
    EXPECT_EQ(debug_lines(), expected);
}

// Runs a successful encoding, a failed verification, a malformed text and a negative count with
// the switch off. It checks logs() as a whole, so a line of any kind fails the test.
TEST_F(Sha256DebugLinesTest, SilentWhileTheSwitchIsOff) {
    ASSERT_EQ(login_pwd_set_iter(2, PWD_ENCRYPT_SHA256), 0);
    debug_off();
    clear_logs();
    char out[PWD_POLICY_SHA256_TEXT_SIZE];
    ASSERT_EQ(login_sha256_encrypt(kPassword, out, kSalt), 0);
    login_chk_password("wrong", out, PWD_ENCRYPT_SHA256);
    login_chk_isgood_password("x", PWD_ENCRYPT_SHA256);
    login_pwd_set_iter(-1, PWD_ENCRYPT_SHA256);
    EXPECT_TRUE(logs().empty());
}

// Every function on every path, then the whole capture searched for the
// password, the salt and the stored text (never printed on failure).
TEST_F(Sha256DebugLinesTest, NoLineCarriesASecret) {
    ASSERT_EQ(login_pwd_set_iter(2, PWD_ENCRYPT_SHA256), 0);
    debug_on();
    clear_logs();
    char out[PWD_POLICY_SHA256_TEXT_SIZE];
    ASSERT_EQ(login_sha256_encrypt(kPassword, out, kSalt), 0);
    // Copied now because the next calls overwrite the buffer.
    const std::string stored = out;
    login_sha256_encrypt(kPassword, out, nullptr);
    // The marker "$1c$" fills positions 0 to 3, so the 10 salt characters start at 4.
    const std::string random_salt = std::string(out).substr(4, 10);
    // Eight characters are too few, so this takes the length error path. They are also the start
    // of kSalt, so one search further down covers both salts.
    login_sha256_encrypt(kPassword, out, "SaLt9QwE");
    login_chk_password(kPassword, stored.c_str(), PWD_ENCRYPT_SHA256);
    login_chk_password("Other-secret-9", stored.c_str(), PWD_ENCRYPT_SHA256);
    login_chk_password(kPassword, (stored + "x").c_str(), PWD_ENCRYPT_SHA256);
    login_chk_isgood_password(stored.c_str(), PWD_ENCRYPT_SHA256);
    login_chk_isgood_password(stored.substr(0, 40).c_str(), PWD_ENCRYPT_SHA256);
    // Guards against searching an almost empty capture, which would pass for the wrong reason. By
    // the tables above, the first five calls alone give 3 + 3 + 2 + 6 + 7 = 21 lines.
    ASSERT_GT(debug_lines().size(), 15u);
    EXPECT_FALSE(any_log_contains(kPassword)) << "a line carries the password";
    EXPECT_FALSE(any_log_contains("Other-secret-9")) << "a line carries the password";
    EXPECT_FALSE(any_log_contains("SaLt9QwE")) << "a line carries the salt";
    EXPECT_FALSE(any_log_contains(random_salt)) << "a line carries the random salt";
    // Positions 15 to 54 hold the 40 hash characters, after the 4 of the marker, the 10 of the
    // salt and one separator.
    EXPECT_FALSE(any_log_contains(stored.substr(15, 40))) << "a line carries the stored hash";
}

}  // namespace
}  // namespace pwd_policy_test
