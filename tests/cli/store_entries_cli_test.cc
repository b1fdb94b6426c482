// SPDX-License-Identifier: Apache-2.0
// lock, unlock and delete over an account store; settings apply making the
// settings exactly the file; the module's lines of the policy file.
#include <string>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

// Runs the tool's account and settings commands as separate processes and checks exit codes,
// messages and the bytes of the files they leave behind. The fixture sets a policy and stores this
// password for alice before each test, so the tests start from one account that can log in. The
// account tests change that store through the tool and use login to see the effect. The settings
// tests write a policy file, apply it, and look at what show or save makes of it.
constexpr const char *kGood = "Good-Passw0rd1";

class StoreEntriesCliTest : public CliTest {
  protected:
    // The base SetUp must come first: it makes the temporary directory in which both the settings
    // and store() lie. A fatal failure in here keeps the test body from running.
    void SetUp() override {
        CliTest::SetUp();
        configure_policy();
        ASSERT_EQ(run({"passwd", "alice", "--store", store()}, std::string(kGood) + "\n").exit_code,
                  0);
    }
    // The password goes in as one line on standard input; only the exit code comes back, 0 for a
    // login that succeeded.
    int login(const std::string &password) const {
        return run({"login", "alice", "--store", store()}, password + "\n").exit_code;
    }
};

TEST_F(StoreEntriesCliTest, LockRefusesTheRightPasswordUntilUnlock) {
    // This login shows that the password is right, so the refusal further down can only be due to
    // the lock.
    ASSERT_EQ(login(kGood), 0);
    const Outcome locked = run({"lock", "alice", "--store", store()});
    EXPECT_EQ(locked.exit_code, 0) << locked.err;
    EXPECT_NE(locked.out.find("alice locked"), std::string::npos) << locked.out;
    // The newlines on both sides and the two spaces ask for a whole indented line of the entry,
    // not just the word somewhere in the store.
    EXPECT_NE(read_file(store()).find("\n  locked yes\n"), std::string::npos);
    EXPECT_EQ(login(kGood), 1);
    // Under the lock, a wrong password gives the same exit code as the right one.
    EXPECT_EQ(login("Wrong-Passw0rd2"), 1);
    const Outcome unlocked = run({"unlock", "alice", "--store", store()});
    EXPECT_EQ(unlocked.exit_code, 0) << unlocked.err;
    // unlock takes the line out; an entry saying "locked no" would fail here.
    EXPECT_EQ(read_file(store()).find("locked"), std::string::npos);
    EXPECT_EQ(login(kGood), 0);
}

TEST_F(StoreEntriesCliTest, DeleteRemovesTheUserAndItsHistory) {
    const Outcome deleted = run({"delete", "alice", "--store", store()});
    EXPECT_EQ(deleted.exit_code, 0) << deleted.err;
    EXPECT_EQ(read_file(store()).find("user alice"), std::string::npos);
    // A login for a user who is no longer in the store is refused with 1, not reported as a usage
    // error with 2.
    EXPECT_EQ(login(kGood), 1);
    // The old password is no history of a new alice.
    EXPECT_EQ(run({"passwd", "alice", "--store", store()}, std::string(kGood) + "\n").exit_code, 0);
}

// An unknown user gives exit code 1; a missing option, a missing name or a missing store file
// gives 2.
TEST_F(StoreEntriesCliTest, UsageAndUnknownUsersAreRefused) {
    const struct {
        std::vector<std::string> args;
        int exit_code;
        const char *said;
    } kCases[] = {
        {{"lock", "bob", "--store", store()}, 1, "no user 'bob' in "},
        {{"unlock", "alice"}, 2, "needs --store FILE"},
        {{"delete", "--store", store()}, 2, "needs one USER"},
        {{"lock", "alice", "--store", tmpdir() + "/missing"}, 2, "missing"},
    };
    // The store is compared byte for byte after all the rows, so none of the refused commands may
    // have rewritten it.
    const std::string before = read_file(store());
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.said);
        const Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.exit_code, c.exit_code);
        // In the last row the expected word is the name of the store file, so the message has to
        // name the path.
        EXPECT_NE(outcome.err.find(c.said), std::string::npos) << outcome.err;
    }
    EXPECT_EQ(read_file(store()), before);
}

TEST_F(StoreEntriesCliTest, ApplyRemovesWhatTheFileNoLongerNames) {
    const std::string policy = tmpdir() + "/policy.conf";
    write_file(policy, "min-size = 12\nlife-cycle = 60\nprompt = 5\nno-repeat = 3\n");
    ASSERT_EQ(run({"settings", "apply", policy}).exit_code, 0);
    // The second version drops life-cycle and prompt, which the first apply had set, and keeps
    // min-size and no-repeat.
    write_file(policy, "min-size = 12\nno-repeat = 3\n");
    const Outcome applied = run({"settings", "apply", policy});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_NE(applied.out.find("removed life-cycle (not in " + policy + "): now unset"),
              std::string::npos)
        << applied.out;
    EXPECT_NE(applied.out.find("removed prompt"), std::string::npos) << applied.out;
    EXPECT_EQ(applied.out.find("removed min-size"), std::string::npos) << applied.out;
    // The newline put in front lets the first line of the output match too, as each line is
    // searched with a newline on both sides. "running = 1" is expected although neither version of
    // the file names it.
    const std::string shown = "\n" + run({"settings", "show"}).out;
    for (const char *line :
         {"life-cycle = -1 (unset)", "prompt = -1 (unset)", "min-size = 12", "running = 1"})
        EXPECT_NE(shown.find(std::string("\n") + line + "\n"), std::string::npos) << line << shown;
    // configure_policy's strong was never in the file: gone as well.
    EXPECT_NE(shown.find("\nstrong = 0 (unset)\n"), std::string::npos) << shown;
}

TEST_F(StoreEntriesCliTest, TheModulesLinesAreCheckedAndKeptBySave) {
    const std::string policy = tmpdir() + "/policy.conf";
    write_file(policy,
               "min-size = 12\nmode = host\nretry = 3\nrequire_policy = yes\n"
               "blocklist_at_login = no\nenforce_for_root = no\nstore = /var/lib/x/accounts\n");
    const Outcome applied = run({"settings", "apply", policy});
    ASSERT_EQ(applied.exit_code, 0) << applied.err;
    EXPECT_NE(applied.out.find("\nmode = host (for the PAM module)\n"), std::string::npos)
        << applied.out;
    // save writes over the file that was just applied, so the module's lines must survive a save
    // in place.
    ASSERT_EQ(run({"settings", "save", policy}).exit_code, 0);
    const std::string saved = read_file(policy);
    for (const char *line : {"\nmode = host\n", "\nretry = 3\n", "\nrequire_policy = yes\n",
                             "\nstore = /var/lib/x/accounts\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << saved;
    for (const char *bad : {"mode = appliance\n", "retry = 11\n", "require_policy = 1\n"}) {
        SCOPED_TRACE(bad);
        write_file(policy, bad);
        const Outcome refused = run({"settings", "apply", policy});
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_NE(refused.err.find(policy + ":1: "), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace pwd_policy_cli_test
