// SPDX-License-Identifier: Apache-2.0
// The tool's argument parser called directly: what each row of the front
// ends' table makes of a command line, and the exact refusals.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool.h"

namespace pwd_policy::tool {
namespace {

using Words = std::vector<std::string>;

// Flags and options that take a value are listed alike, by long name alone, so the parser has to
// tell '--store' from '--no-upgrade' without help from these rows.
const std::vector<OptionSpec> kLogin = {{"--store"},      {"--form"},      {"--iterations"},
                                        {"--no-upgrade"}, {"--blocklist"}, {"--no-login-check"}};
// The rows below also accept '-o' with this table: it counts as '--output'. '--skip-bad' is
// missing from kLogin, so one row can show that an option of another command is reported as
// unknown.
const std::vector<OptionSpec> kBuild = {{"--output"}, {"--format"}, {"--skip-bad"}};

struct Row {
    Words words;
    const std::vector<OptionSpec> *accepted;
    const char *error;  // the first stderr line; "" when accepted
    // Compared for accepted rows; a refused row leaves it empty, as there is no result to look
    // into.
    Words operands;
};

// A lone '-', a negative number such as '-5' and a word after '--' count as operands, while '-x'
// is refused as an option. Values are checked here too: 999 and 1e5 fail in the parser, before a
// command could see them.
TEST(ArgumentsTest, EachWordIsReadThroughTheTable) {
    const Row kRows[] = {
        {{"alice", "--store", "/s"}, &kLogin, "", {"alice"}},
        {{"--store=/s", "alice"}, &kLogin, "", {"alice"}},
        {{"alice", "--", "--store"}, &kLogin, "", {"alice", "--store"}},
        {{"-5"}, &kLogin, "", {"-5"}},
        {{"-o", "out.pwbl", "--skip-bad", "-"}, &kBuild, "", {"-"}},
        {{"--no-login-check", "--no-upgrade", "alice"}, &kLogin, "", {"alice"}},
        {{"--stroe", "/s"}, &kLogin, "pwd-policy login: unknown option '--stroe'", {}},
        {{"-x"}, &kLogin, "pwd-policy login: unknown option '-x'", {}},
        {{"--policy", "/p"}, &kLogin, "pwd-policy login: unknown option '--policy'", {}},
        {{"--skip-bad"}, &kLogin, "pwd-policy login: unknown option '--skip-bad'", {}},
        {{"--store"}, &kLogin, "pwd-policy login: option '--store' needs a value", {}},
        {{"--no-upgrade=yes"},
         &kLogin,
         "pwd-policy login: option '--no-upgrade' takes no value",
         {}},
        {{"--no-login-check", "--no-login-check"},
         &kLogin,
         "pwd-policy login: option '--no-login-check' given twice",
         {}},
        {{"--store", "/a", "--store=/b"},
         &kLogin,
         "pwd-policy login: option '--store' given twice",
         {}},
        {{"--iterations", "999"},
         &kLogin,
         "pwd-policy login: --iterations takes a count from 1000 to 10000000, not '999'; "
         "'pwd-policy calibrate' measures one for this machine",
         {}},
        {{"--iterations=1e5"},
         &kLogin,
         "pwd-policy login: --iterations takes a count from 1000 to 10000000, not '1e5'; "
         "'pwd-policy calibrate' measures one for this machine",
         {}},
        {{"--form", "priv"},
         &kLogin,
         "pwd-policy login: --form is sha256, secret or aes, not 'priv'",
         {}},
        {{"--blocklist="}, &kLogin, "pwd-policy login: --blocklist needs a FILE", {}},
        {{"-o", "x", "--output", "y"},
         &kBuild,
         "pwd-policy login: option '--output' given twice",
         {}},
    };
    for (const Row &row : kRows) {
        std::string trace;
        for (const std::string &word : row.words) trace += word + " ";
        SCOPED_TRACE(trace);
        // The capture spans just the call and has to end before the assertions, because err is
        // what they compare and print.
        testing::internal::CaptureStderr();
        const auto parsed = parse_arguments("login", row.words, *row.accepted);
        const std::string err = testing::internal::GetCapturedStderr();
        if (*row.error == '\0') {
            // ASSERT leaves the test when there is no result, since the operands are read through
            // parsed right after.
            ASSERT_TRUE(parsed.has_value()) << err;
            EXPECT_EQ(err, "");
            EXPECT_EQ(parsed->operands, row.operands);
        } else {
            EXPECT_FALSE(parsed.has_value());
            // Equality over the whole text allows one error line and one hint, with nothing
            // before, between or after. The command name passed to the parser appears in both.
            EXPECT_EQ(err, std::string(row.error) + "\nTry 'pwd-policy login --help'.\n");
        }
    }
}

// Mixes '--name value' with '--name=value' in one call, then reads the result both as typed values
// and through get and has, which take the long name.
TEST(ArgumentsTest, ValuesLandInTheirFields) {
    const auto login =
        parse_arguments("login",
                        {"--store", "rel/accounts", "--form=secret", "--iterations", "2000",
                         "--no-login-check", "--no-upgrade", "--blocklist", "l.pwbl", "bob"},
                        kLogin);
    ASSERT_TRUE(login.has_value());
    EXPECT_EQ(login->values.store, "rel/accounts");
    EXPECT_EQ(login->values.form, pwd_policy::store::Form::kSecret);
    EXPECT_EQ(login->values.iterations, 2000);
    EXPECT_TRUE(login->values.iterations_given);
    // The option is negative and the field positive: '--no-login-check' turns blocklist_at_login
    // from true, its default in the plain call below, to false.
    EXPECT_FALSE(login->values.blocklist_at_login);
    EXPECT_TRUE(login->values.no_upgrade);
    EXPECT_EQ(login->values.blocklist, "l.pwbl");
    EXPECT_EQ(*login->get("--store"), "rel/accounts");
    EXPECT_TRUE(login->has("--no-login-check"));

    const auto plain = parse_arguments("login", {"bob"}, kLogin);
    ASSERT_TRUE(plain.has_value());
    EXPECT_TRUE(plain->values.blocklist_at_login);
    // iterations holds a number either way, so iterations_given is what separates the default from
    // a count the user typed.
    EXPECT_FALSE(plain->values.iterations_given);
    EXPECT_EQ(plain->values.iterations, pwd_policy::store::kDefaultIterations);

    const auto build =
        parse_arguments("blocklist build", {"-o", "out", "--skip-bad", "in"}, kBuild);
    ASSERT_TRUE(build.has_value());
    EXPECT_EQ(build->values.output, "out");
    // Given as '-o', found under '--output': a lookup does not depend on which spelling was typed.
    EXPECT_EQ(*build->get("--output"), "out");
    EXPECT_TRUE(build->values.skip_bad);
}

TEST(ArgumentsTest, NumbersAreStrictDecimals) {
    // Written as a subtraction because 2147483648 does not fit an int, so the plain literal would
    // be negated in a wider type.
    EXPECT_EQ(parse_int32("-2147483648"), -2147483647 - 1);
    EXPECT_EQ(parse_int32("+8"), 8);
    EXPECT_EQ(parse_int32("2147483648"), std::nullopt);
    EXPECT_EQ(parse_int32("+-8"), std::nullopt);
    EXPECT_EQ(parse_int32(" 8"), std::nullopt);
    EXPECT_EQ(parse_int32(""), std::nullopt);
    // The bound is inclusive: 1023 passes, 1024 does not. '-0' is refused although its value is in
    // range, so the sign alone is enough to fail, while leading zeros are allowed.
    EXPECT_EQ(parse_non_negative("1023", 1023), 1023);
    EXPECT_EQ(parse_non_negative("1024", 1023), std::nullopt);
    EXPECT_EQ(parse_non_negative("-0", 1023), std::nullopt);
    EXPECT_EQ(parse_non_negative("007", 1023), 7);
}

}  // namespace
}  // namespace pwd_policy::tool
