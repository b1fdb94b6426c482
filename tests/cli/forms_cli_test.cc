// SPDX-License-Identifier: Apache-2.0
// check, encode, verify and decode.
#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

using FormsCliTest = CliTest;

// Runs the four commands as a user would, with the password on standard input and the stored text
// as an argument. What encode prints, less its newline, is handed to verify and decode, so the
// forms are checked by round trip. Exit codes carry the meaning throughout: 0 for accepted or
// matching, 1 for a password refused or not matching, 2 for input, options or stored texts that
// cannot be used. Only the check test sets up a policy.
constexpr char kGood[] = "Correct7Horse";

// Drops the last character, the newline that must not become part of the argument to verify or
// decode. A failed run is recorded by EXPECT and the test goes on with the text it got, or with an
// empty one.
std::string encode(const CliTest &, const Outcome &outcome) {
    EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    EXPECT_FALSE(outcome.out.empty());
    return outcome.out.empty() ? "" : outcome.out.substr(0, outcome.out.size() - 1);
}

TEST_F(FormsCliTest, CheckPrintsTheVerdictAndExitsByIt) {
    configure_policy();
    // The rows for 255 and 256 bytes mark the boundary between the two failures: the first is read
    // and refused by the policy with 1, the second is too long to be read and gives 2. The NUL row
    // passes its length, 15, because a string built from the bare literal would end at the NUL
    // after 8 characters.
    struct Case {
        std::vector<std::string> args;
        std::string input;
        int exit_code;
        const char *err_starts;  // "" for no output; stdout stays empty
    } const cases[] = {
        {{"check"}, "Correct7Horse\n", 0, ""},
        {{"check", "--user", "alice"}, "Correct7Horse\r\n", 0, ""},
        {{"check"}, "Short7a\n", 1, "Error: The password must contain at least 10 characters."},
        {{"check"}, "alllowercase\n", 1, "Error: The password must contain at least three"},
        {{"check", "--user", "alice"},
         "xxALICE2024x\n",
         1,
         "Error: The password cannot be similar"},
        {{"check", "--user", "Alice7Horse1"},
         "Alice7Horse1\n",
         1,
         "Error: The password cannot be the same"},
        {{"check"}, "", 2, "pwd-policy check: no password on standard input"},
        {{"check"},
         std::string("Correct7\0Horse\n", 15),
         2,
         "pwd-policy check: the password holds a NUL byte"},
        {{"check"}, std::string(255, 'a') + "\n", 1, "Error: The password must contain at least"},
        {{"check"},
         std::string(256, 'a') + "\n",
         2,
         "pwd-policy check: the password is longer than 255 bytes"},
    };
    for (const Case &c : cases) {
        const Outcome check = run(c.args, c.input);
        EXPECT_EQ(check.exit_code, c.exit_code) << "row " << (&c - cases) << ": " << check.err;
        EXPECT_EQ(check.err.rfind(c.err_starts, 0), 0u)
            << "row " << (&c - cases) << ": " << check.err;
        // Every text starts with the empty prefix, so the check above proves nothing for rows that
        // expect silence; this one does.
        if (*c.err_starts == '\0') {
            EXPECT_EQ(check.err, "") << "row " << (&c - cases);
        }
        EXPECT_EQ(check.out, "") << "row " << (&c - cases);
    }
    // Without a policy a short password is only a warning, printed and accepted.
    ASSERT_EQ(run({"settings", "set", "min-size", "0"}).exit_code, 0);
    ASSERT_EQ(run({"settings", "set", "strong", "0"}).exit_code, 0);
    const Outcome weak = run({"check"}, "abc\n");
    EXPECT_EQ(weak.exit_code, 0);
    EXPECT_EQ(weak.out, "");
    EXPECT_EQ(weak.err, "Warning: The password is too weak, so security risks exist.\n");
}

TEST_F(FormsCliTest, EveryFormEncodesAndVerifies) {
    // The lengths hold for the 13 characters of kGood. A sha256 text is 4 for the tag, 10 for the
    // salt, 40 for the digest and 2 for the closing dollar signs, 56 in all; a priv text is 2
    // offset digits and 26 more characters, two for each of the password's. The aes index is given
    // in decimal and stored as three hex digits, so 1023 becomes 3ff.
    struct Case {
        std::vector<std::string> encode_args;
        const char *prefix;  // what the options fix
        size_t length;
    } const cases[] = {
        {{"encode", "sha256"}, "$1c$", 56},
        {{"encode", "sha256", "--salt", "abcdefghij"}, "$1c$abcdefghij$", 56},
        {{"encode", "secret"}, "$1$", 24},
        {{"encode", "secret", "--salt=wxyz"}, "$1$wxyz$", 24},
        {{"encode", "aes"}, "$10$", 29},
        {{"encode", "aes", "--index", "5"}, "$10$005$", 29},
        {{"encode", "aes", "--index", "1023"}, "$10$3ff$", 29},
        {{"encode", "priv"}, "", 28},
        {{"encode", "priv", "--offset", "07"}, "07", 28},
    };
    for (const Case &c : cases) {
        const std::string row = c.encode_args[1] + " row " + std::to_string(&c - cases);
        const std::string stored = encode(*this, run(c.encode_args, std::string(kGood) + "\n"));
        EXPECT_EQ(stored.rfind(c.prefix, 0), 0u) << row << ": " << stored;
        EXPECT_EQ(stored.size(), c.length) << row;
        EXPECT_EQ(stored.find(kGood), std::string::npos) << row;
        const Outcome good = run({"verify", stored}, std::string(kGood) + "\n");
        EXPECT_EQ(good.exit_code, 0) << row << ": " << good.err;
        EXPECT_EQ(good.out, "match\n") << row;
        // Differs from kGood in the last character only, so a comparison that stopped short of the
        // end would be caught.
        const Outcome bad = run({"verify", stored}, "Correct7Horsf\n");
        EXPECT_EQ(bad.exit_code, 1) << row;
        EXPECT_EQ(bad.out, "mismatch\n") << row;
    }
    // Random salts differ from run to run: three texts of one password, each
    // from a new process, are not all the same.
    for (const char *form : {"sha256", "secret"}) {
        // Two equal texts could be chance, as the salt of the secret form has only four
        // characters; three alike are taken as a failure.
        const std::string first = encode(*this, run({"encode", form}, "x1\n"));
        const std::string second = encode(*this, run({"encode", form}, "x1\n"));
        const std::string third = encode(*this, run({"encode", form}, "x1\n"));
        EXPECT_FALSE(first == second && second == third) << form << " salts repeat";
    }
    // The same salt gives the same text: the form is a function of its inputs.
    EXPECT_EQ(encode(*this, run({"encode", "sha256", "--salt", "abcdefghij"}, "x1\n")),
              encode(*this, run({"encode", "sha256", "--salt", "abcdefghij"}, "x1\n")));
}

TEST_F(FormsCliTest, ShaTextsVerifyOnlyUnderTheirIterationCount) {
    const std::string stored =
        encode(*this, run({"encode", "sha256", "--iter", "2000"}, std::string(kGood) + "\n"));
    // The text holds tag, salt and digest but no count, so verify cannot tell that the count is
    // wrong: it computes another digest and reports a mismatch, 1, not a malformed text, 2.
    EXPECT_EQ(run({"verify", stored}, std::string(kGood) + "\n").exit_code, 1);
    EXPECT_EQ(run({"verify", stored, "--iter", "2000"}, std::string(kGood) + "\n").exit_code, 0);
}

TEST_F(FormsCliTest, EncodeRefusesOptionsThatDoNotFit) {
    // The rows cover values out of range, options that belong to another form and a stray operand.
    // "has space!" and "question?x" have the right length of 10, so it is their characters that
    // are refused, while 1024 is one above the highest index.
    const std::vector<std::string> cases[] = {
        {"encode", "sha256", "--salt", "short"},
        {"encode", "sha256", "--salt", "has space!"},
        {"encode", "sha256", "--salt", "question?x"},
        {"encode", "secret", "--salt", "abcde"},
        {"encode", "aes", "--index", "1024"},
        {"encode", "aes", "--index", "-1"},
        {"encode", "aes", "--index", "x"},
        {"encode", "priv", "--offset", "7"},
        {"encode", "priv", "--offset", "1a"},
        {"encode", "sha256", "--iter", "0"},
        {"encode", "sha256", "--iter", "many"},
        {"encode", "secret", "--iter", "5"},
        {"encode", "sha256", "--index", "5"},
        {"encode", "aes", "--offset", "05"},
        {"encode", "sha256", "extra"},
    };
    for (const auto &args : cases) {
        const Outcome encoded = run(args, std::string(kGood) + "\n");
        EXPECT_EQ(encoded.exit_code, 2) << args[1] << " " << (args.size() > 2 ? args[2] : "");
        EXPECT_EQ(encoded.out, "") << args[1];
    }
    // An empty password is an input error even with no policy set, while 255 bytes, the longest
    // that check reads, can still be encoded.
    EXPECT_EQ(run({"encode", "sha256"}, "\n").exit_code, 2);
    EXPECT_EQ(run({"encode", "aes"}, std::string(255, 'a') + "\n").exit_code, 0);
}

TEST_F(FormsCliTest, MalformedStoredTextsExitTwo) {
    // Several rows are close to valid. The $1C$ text has the full 56 characters and only its tag
    // is in the wrong case, the $1$ text has 15 characters after the salt instead of 16, 3fg is
    // not hex, and 401 is 1025, above the limit of 1023.
    const char *const cases[] = {
        "",
        "$1c$abcdefghij$tooshort$",
        "$1C$abcdefghij$zf66t0z:|#6!xjd,~#`>n:r>&z(pb4xf`tt<bl,*$",
        "$1$abcd$yvw2B94vD5Czx2x",
        "$10$3fg$EtVzLjP9KHZVvV00$",
        "$10$401$EtVzLjP9KHZVvV00$",
        "$2$whatever",
        "0",
        "123",
        "07abc",
        "0g1234",
        "x71234",
    };
    for (const char *stored : cases) {
        const Outcome verify = run({"verify", stored}, std::string(kGood) + "\n");
        EXPECT_EQ(verify.exit_code, 2) << "'" << stored << "'";
        EXPECT_NE(verify.err.find("not a well-formed stored text"), std::string::npos) << stored;
        // decode gets no password, since the stored text is all it needs, and has to refuse the
        // same texts as verify.
        EXPECT_EQ(run({"decode", stored}).exit_code, 2) << "'" << stored << "'";
    }
}

TEST_F(FormsCliTest, DecodeGivesBackReversibleFormsOnly) {
    for (const char *form : {"aes", "priv"}) {
        const std::string stored = encode(*this, run({"encode", form}, std::string(kGood) + "\n"));
        const Outcome decoded = run({"decode", stored});
        EXPECT_EQ(decoded.exit_code, 0) << form;
        EXPECT_EQ(decoded.out, std::string(kGood) + "\n") << form;
    }
    // These texts are well formed, so the message matters as much as the exit code: 2 alone would
    // not tell a one-way form from a malformed text.
    for (const char *form : {"sha256", "secret"}) {
        const std::string stored = encode(*this, run({"encode", form}, std::string(kGood) + "\n"));
        const Outcome decoded = run({"decode", stored});
        EXPECT_EQ(decoded.exit_code, 2) << form;
        EXPECT_EQ(decoded.out, "") << form;
        EXPECT_NE(decoded.err.find("cannot be decoded"), std::string::npos) << form;
    }
}

}  // namespace
}  // namespace pwd_policy_cli_test
