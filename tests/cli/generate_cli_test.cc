// SPDX-License-Identifier: Apache-2.0
// generate: passwords drawn at random that the policy and the blocklist accept.
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "pwd_policy.h"
#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

using GenerateCliTest = CliTest;

std::vector<std::string> lines_of(const std::string &text) {
    std::vector<std::string> lines;
    std::istringstream stream(text);
    for (std::string line; std::getline(stream, line);) lines.push_back(line);
    return lines;
}

TEST_F(GenerateCliTest, AThousandPasswordsUnderAStrictPolicyAllPassAndDiffer) {
    configure({{"min-size", "12"}, {"strong", "1"}, {"printable", "0"}});
    const Outcome generated = run({"generate", "--count", "1000", "--user", "alice"});
    ASSERT_EQ(generated.exit_code, 0) << generated.err;
    EXPECT_EQ(generated.err, "");
    const std::vector<std::string> passwords = lines_of(generated.out);
    ASSERT_EQ(passwords.size(), 1000u);
    EXPECT_EQ(generated.out.back(), '\n');
    const std::set<std::string> distinct(passwords.begin(), passwords.end());
    EXPECT_EQ(distinct.size(), passwords.size());
    std::set<char> seen;
    for (const std::string &password : passwords) {
        // The larger of 16 and the minimum size.
        ASSERT_EQ(password.size(), 16u);
        for (const char c : password) {
            ASSERT_TRUE(c > ' ' && c <= '~') << "a character outside printable ASCII";
            seen.insert(c);
        }
        // The same settings files as the tool's: this test runs in its TMPDIR.
        ASSERT_EQ(pwd_policy_chk_pwd_safety_with_username("alice", password.c_str(),
                                                          static_cast<int>(password.size())),
                  PWD_POLICY_RESULT_OK);
    }
    // 16,000 draws from 94 characters leave none of them out.
    EXPECT_EQ(seen.size(), 94u);
    // And the tool's own check takes them, as a person would try them.
    for (size_t i = 0; i < passwords.size(); i += 100) {
        const Outcome checked = run({"check", "--user", "alice"}, passwords[i] + "\n");
        EXPECT_EQ(checked.exit_code, 0) << "password " << i << ": " << checked.err;
        EXPECT_EQ(checked.err, "") << "password " << i;
    }
}

TEST_F(GenerateCliTest, TheLengthIsTheMinimumSizeOrMoreAndWithinTheToolsBound) {
    configure({{"min-size", "20"}, {"strong", "1"}});
    struct Case {
        std::vector<std::string> args;
        int exit_code;
        size_t length;    // of the password printed, when exit 0
        std::string err;  // the start of the refusal
    } const cases[] = {
        {{"generate"}, 0, 20, ""},
        {{"generate", "--length", "20"}, 0, 20, ""},
        {{"generate", "--length", "255"}, 0, 255, ""},
        {{"generate", "--length", "19"},
         2,
         0,
         "pwd-policy generate: --length 19 is below the policy's minimum size of 20\n"},
        {{"generate", "--length", "256"},
         2,
         0,
         "pwd-policy generate: --length takes a number from 1 to 255\n"},
        {{"generate", "--length", "0"},
         2,
         0,
         "pwd-policy generate: --length takes a number from 1 to 255\n"},
        {{"generate", "--length", "-3"}, 2, 0, "pwd-policy generate: "},
        {{"generate", "--count", "10001"},
         2,
         0,
         "pwd-policy generate: --count takes a number from 1 to 10000\n"},
        {{"generate", "extra"}, 2, 0, "pwd-policy generate: takes no operands\n"},
    };
    for (const Case &c : cases) {
        const Outcome outcome = run(c.args);
        const size_t row = static_cast<size_t>(&c - cases);
        EXPECT_EQ(outcome.exit_code, c.exit_code) << "row " << row << ": " << outcome.err;
        if (c.exit_code == 0) {
            EXPECT_EQ(outcome.out.size(), c.length + 1) << "row " << row;
        } else {
            EXPECT_EQ(outcome.out, "") << "row " << row;
            EXPECT_EQ(outcome.err.rfind(c.err, 0), 0u) << "row " << row << ": " << outcome.err;
        }
    }
}

TEST_F(GenerateCliTest, APasswordOnTheListIsNeverPrinted) {
    // Three characters, three classes: every password that the policy takes
    // is on the list, so none may be printed.
    configure({{"min-size", "3"}, {"strong", "1"}, {"printable", "0"}});
    const std::string digits = "0123456789", upper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ",
                      lower = "abcdefghijklmnopqrstuvwxyz";
    std::string words;
    const std::string *classes[] = {&digits, &upper, &lower};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto &order : orders)
        for (const char a : *classes[order[0]])
            for (const char b : *classes[order[1]])
                for (const char c : *classes[order[2]]) words += std::string{a, b, c, '\n'};
    write_file(tmpdir() + "/words", words);
    const std::string list = tmpdir() + "/all.pwbl";
    const Outcome built = run({"blocklist", "build", "-o", list, tmpdir() + "/words"});
    ASSERT_EQ(built.exit_code, 0) << built.err;

    const Outcome listed = run({"generate", "--length", "3", "--blocklist", list});
    EXPECT_EQ(listed.exit_code, 1);
    EXPECT_EQ(listed.out, "");
    EXPECT_EQ(listed.err,
              "pwd-policy generate: no password of 3 characters that the policy accepts was "
              "drawn; try a greater --length\n");
    // Without the list a password of three characters is found.
    const Outcome unlisted = run({"generate", "--length", "3"});
    EXPECT_EQ(unlisted.exit_code, 0) << unlisted.err;
    EXPECT_EQ(unlisted.out.size(), 4u);

    // A list that cannot be used stops the command: nothing unchecked is printed.
    const Outcome missing = run({"generate", "--blocklist", tmpdir() + "/missing.pwbl"});
    EXPECT_EQ(missing.exit_code, 2);
    EXPECT_EQ(missing.out, "");
    EXPECT_NE(missing.err.find("missing.pwbl"), std::string::npos) << missing.err;
}

}  // namespace
}  // namespace pwd_policy_cli_test
