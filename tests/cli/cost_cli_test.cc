// SPDX-License-Identifier: Apache-2.0
// The PBKDF2 count of the tool's commands: the default, --iterations and its
// range, the upgrade at login and its marks in users, calibrate.
#include <string>
#include <vector>

#include "pwd_policy_store/frontend.h"
#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

namespace store = pwd_policy::store;

// Runs the tool's commands one after another and checks which iteration count reaches the store
// file, the users listing and the login messages. The helpers append a test's extra options to a
// fixed command line, and passwd and login send the same password, so a login succeeds after a
// passwd for the same user. The store file carries each result to the next command, which makes
// the order of runs within a test matter. The refusal test also asks the option table directly, so
// that the tool's message is compared with the table's own words.
class CostCliTest : public CliTest {
  protected:
    Outcome passwd(const std::string &user, const std::vector<std::string> &extra) const {
        std::vector<std::string> args = {"passwd", user, "--store", store()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, "Correct7Horse\n");
    }
    Outcome login(const std::string &user, const std::vector<std::string> &extra) const {
        std::vector<std::string> args = {"login", user, "--store", store()};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, "Correct7Horse\n");
    }
    // The exit code is checked with EXPECT because ASSERT returns without a value and cannot be
    // used in a function that returns a string. After a failed run the caller still gets whatever
    // was printed.
    std::string users(const std::vector<std::string> &extra) const {
        std::vector<std::string> args = {"users", "--store", store()};
        args.insert(args.end(), extra.begin(), extra.end());
        const Outcome listing = run(args);
        EXPECT_EQ(listing.exit_code, 0) << listing.err;
        return listing.out;
    }
};

TEST_F(CostCliTest, NewPasswordsTakeTheDefaultCount) {
    configure_policy();
    ASSERT_EQ(passwd("alice", {}).exit_code, 0);
    const std::string text = read_file(store());
    // The two leading blanks keep this search from being met by the history line, since
    // "history-iterations 100000" also ends in "iterations 100000".
    EXPECT_NE(text.find("  iterations 100000\n"), std::string::npos) << text;
    EXPECT_NE(text.find("  history-iterations 100000\n"), std::string::npos) << text;
    EXPECT_EQ(login("alice", {}).out, "login ok\n");
    const std::string listing = users({});
    // The blanks after the count belong to the match: without them 1000000 would pass for 100000.
    EXPECT_NE(listing.find("alice            sha256 100000   "), std::string::npos) << listing;
    EXPECT_EQ(listing.find("upgrade"), std::string::npos) << listing;
}

TEST_F(CostCliTest, ALoginUpgradesWhatTheConfigurationFindsWeaker) {
    configure_policy();
    // Both passwords are stored with 1000 iterations and later read under a configured 2000. Only
    // carl's form differs, so the two logins can show that the form alone decides whether a plain
    // login rewrites.
    ASSERT_EQ(passwd("alice", {"--iterations", "1000"}).exit_code, 0);
    ASSERT_EQ(passwd("carl", {"--iterations", "1000", "--form", "aes"}).exit_code, 0);
    const std::vector<std::string> configured = {"--iterations", "2000"};
    std::string listing = users(configured);
    EXPECT_NE(listing.find("alice            sha256 1000     "), std::string::npos) << listing;
    EXPECT_NE(listing.find("  upgrade at login: fewer iterations than configured\n"),
              std::string::npos)
        << listing;

    // Comparing the whole file shows that --no-upgrade leaves every byte alone, although 1000 is
    // below the configured 2000.
    const std::string before = read_file(store());
    EXPECT_EQ(login("alice", {"--iterations", "2000", "--no-upgrade"}).out, "login ok\n");
    EXPECT_EQ(read_file(store()), before);
    EXPECT_EQ(login("alice", configured).out,
              "login ok\nstored password upgraded: sha256, 2000 iterations, new salt\n");
    // The login before this one stored 2000, which equals the configured count, so nothing is left
    // to upgrade. If equal counts also led to a rewrite, the message would come back at each
    // login.
    EXPECT_EQ(login("alice", configured).out, "login ok\n");
    listing = users(configured);
    EXPECT_NE(listing.find("alice            sha256 2000     "), std::string::npos) << listing;
    EXPECT_EQ(listing.find("upgrade"), std::string::npos) << listing;

    // The aes form is reversible on purpose: rewritten only when asked.
    EXPECT_EQ(login("carl", configured).out, "login ok\n");
    EXPECT_NE(users({"--iterations", "2000", "--upgrade-reversible"})
                  .find("  upgrade at login: reversible aes form\n"),
              std::string::npos);
    std::vector<std::string> reversible = configured;
    reversible.push_back("--upgrade-reversible");
    EXPECT_EQ(login("carl", reversible).out,
              "login ok\nstored password upgraded: sha256, 2000 iterations, new salt\n");
    // This row was stored as aes, so finding sha256 with 2000 shows that the login changed the
    // form as well as the count.
    EXPECT_NE(users(configured).find("carl             sha256 2000     "), std::string::npos);
}

// A count the option table refuses stops each command that takes one with
// exit 2 before anything is asked, the table's words on stderr. Which counts
// are refused, in which words, is tests/store's (frontend_test.cc).
TEST_F(CostCliTest, ACountOutsideTheRangeExitsTwoWithTheTablesWords) {
    configure_policy();
    ASSERT_EQ(passwd("alice", {"--iterations", "1000"}).exit_code, 0);
    const store::OptionRow *iterations = store::find_option("--iterations", store::kToolSwitch);
    ASSERT_NE(iterations, nullptr);
    // 999 is one below the 1000 that passwd has just accepted, 10000001 is one above the largest
    // count the calibrate test allows, and 1e5 is a number but not written in plain digits.
    const struct {
        const char *command;
        const char *count;
    } kCases[] = {{"passwd", "999"}, {"login", "10000001"}, {"users", "1e5"}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.command);
        store::FrontendOptions options;
        std::string words;
        ASSERT_FALSE(
            store::set_option(*iterations, store::kToolSwitch, true, c.count, options, words));
        std::vector<std::string> args = {c.command, "--store", store(), "--iterations", c.count};
        // users takes no user name; for the other two commands it goes right behind the command
        // word.
        if (std::string(c.command) != "users") args.insert(args.begin() + 1, "alice");
        const Outcome refused = run(args, "Second7Horse\n");
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_EQ(refused.out, "");
        // Only the first line of stderr is compared. Without a newline, find gives npos, adding 1
        // wraps to 0, and the empty string fails the comparison.
        EXPECT_EQ(refused.err.substr(0, refused.err.find('\n') + 1),
                  "pwd-policy " + std::string(c.command) + ": " + words + "\n");
    }
}

TEST_F(CostCliTest, CalibratePrintsAMeasuredCount) {
    const Outcome calibrated = run({"calibrate", "--ms", "5"});
    ASSERT_EQ(calibrated.exit_code, 0) << calibrated.err;
    ASSERT_FALSE(calibrated.out.empty());
    // This comes before std::stol because stol stops quietly at the first other character and
    // would read "5000 ms" as 5000.
    EXPECT_EQ(calibrated.out.find_first_not_of("0123456789\n"), std::string::npos)
        << calibrated.out;
    const long count = std::stol(calibrated.out);
    // The count depends on the machine's speed, so the test fixes only its range and that it is a
    // multiple of 1000.
    EXPECT_GE(count, 1000);
    EXPECT_LE(count, 10000000);
    EXPECT_EQ(count % 1000, 0);
    EXPECT_NE(calibrated.err.find("pwd-policy calibrate: "), std::string::npos) << calibrated.err;
    EXPECT_NE(calibrated.err.find(" ms"), std::string::npos) << calibrated.err;
    // 0 and 60001 lie one outside each end of the accepted range; the third is no number at all.
    for (const char *ms : {"0", "60001", "fast"}) {
        const Outcome refused = run({"calibrate", "--ms", ms});
        EXPECT_EQ(refused.exit_code, 2) << ms;
        EXPECT_NE(refused.err.find("--ms takes milliseconds from 1 to 60000"), std::string::npos)
            << refused.err;
    }
}

}  // namespace
}  // namespace pwd_policy_cli_test
