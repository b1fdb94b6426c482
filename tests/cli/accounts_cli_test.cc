// SPDX-License-Identifier: Apache-2.0
// passwd, login and users over an account store: the whole change flow, the
// life cycle, what the tool says of a store it cannot use, and its lock.
// (What the store refuses, and in which words, is tests/store's.)
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "pwd_policy_store/file.h"
#include "replace_first.h"
#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

namespace store = pwd_policy::store;
using pwd_policy_test::replace_first;

// Counts occurrences, moving on by one character after each, so overlapping ones count too: "aaa"
// holds "aa" twice.
size_t count(const std::string &text, const std::string &what) {
    size_t found = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++found;
    return found;
}

class AccountsCliTest : public CliTest {
  protected:
    // The count the tests configure: above the count of a store that records
    // none (1000), far below the default's cost.
    static constexpr const char *kTestIterations = "2000";

    // passwd or login of user over the test's store, password on stdin.
    Outcome user_command(const char *command, const std::string &user, const std::string &password,
                         const std::vector<std::string> &extra) const {
        // The store and the iteration count are given on each call, so no test here falls back on
        // the costly default through this helper. What a test adds, such as a form, comes after
        // them.
        std::vector<std::string> args = {command, user,           "--store",
                                         store(), "--iterations", kTestIterations};
        args.insert(args.end(), extra.begin(), extra.end());
        // The password goes in as one line on stdin and so does not appear among the arguments.
        return run(args, password + "\n");
    }
    Outcome passwd(const std::string &user, const std::string &password,
                   const std::vector<std::string> &extra = {}) const {
        return user_command("passwd", user, password, extra);
    }
    Outcome login(const std::string &user, const std::string &password,
                  const std::vector<std::string> &extra = {}) const {
        return user_command("login", user, password, extra);
    }
    // Moves the (one) user's "set" time days into the past.
    void age_store(int days) const {
        char when[32];
        // Counted back from now and not from the stored time, so calls do not add up: ageing by 85
        // and then by 91 days leaves the password 91 days old.
        const time_t then = std::time(nullptr) - static_cast<time_t>(days) * 86400;
        struct tm utc {};
        gmtime_r(&then, &utc);
        // The text takes 20 characters and a NUL, well within the buffer.
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        write_file(store(),
                   replace_first(read_file(store()), "  set *", std::string("  set ") + when));
    }
};

TEST_F(AccountsCliTest, PasswdRunsTheWholeChangeFlow) {
    configure_policy();
    // The steps depend on their order, since each accepted password becomes the current one and
    // enters the history. First7Horse is refused at step 4, but passes at the end because
    // Second7Horse, Third7Horse and Fourth7Horse are by then the three latest. The refused
    // attempts in between must not take up places in the history.
    struct Step {
        const char *password;
        int exit_code;
        const char *text_starts;  // on stdout for a change, on stderr for a refusal
    } const steps[] = {
        {"First7Horse", 0, "created user alice: password set (sha256)"},
        {"Second7Horse", 0, "changed alice: password set (sha256)"},
        {"Second7Horse", 1, "Error: The password is the same as the current password."},
        {"First7Horse", 1, "Error: The password has been used before."},
        {"short7A", 1, "Error: The password must contain at least 10 characters."},
        {"nodigitsHorse", 1, "Error: The password must contain at least three"},
        {"xALICEx7horse", 1, "Error: The password cannot be similar to the username."},
        {"Third7Horse", 0, "changed alice"},
        {"Fourth7Horse", 0, "changed alice"},
        {"First7Horse", 0, "changed alice"},  // three newer passwords since
    };
    for (const Step &step : steps) {
        // Kept to show that a refused change leaves the store the same to the byte.
        const std::string before = read_file(store());
        const Outcome change = passwd("alice", step.password);
        EXPECT_EQ(change.exit_code, step.exit_code) << step.password << ": " << change.err;
        const bool changed = step.exit_code == 0;
        const std::string &text = changed ? change.out : change.err;
        // rfind from position 0 can only match at the very start, so this tests the beginning of
        // the text and lets the rest vary.
        EXPECT_EQ(text.rfind(step.text_starts, 0), 0u) << step.password << ": " << text;
        // The other stream has to be empty: a success writes nothing to stderr and a refusal
        // nothing to stdout.
        EXPECT_EQ(changed ? change.err : change.out, "") << step.password;
        if (!changed) {
            EXPECT_EQ(read_file(store()), before) << step.password;
        }
    }
    const std::string text = read_file(store());
    // Covers the refused passwords as well as the accepted ones.
    for (const Step &step : steps)
        EXPECT_EQ(text.find(step.password), std::string::npos) << "clear text in the store";
    // The history keeps the configured depth.
    EXPECT_EQ(count(text, "\n  history $1c$"), 3u);
    struct stat info {};
    ASSERT_EQ(::stat(store().c_str(), &info), 0);
    // The mask takes in the set-id and sticky bits, so the mode must be exactly read and write for
    // the owner.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(AccountsCliTest, WeakPasswordsAreAcceptedWithTheWarning) {
    // Uses the settings that init writes instead of configure_policy. Under them a weak password
    // only draws a warning on stderr: the exit code is 0 and the password is stored, as the login
    // at the end shows.
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    const Outcome change = passwd("bob", "abc");
    EXPECT_EQ(change.exit_code, 0);
    EXPECT_EQ(change.err, "Warning: The password is too weak, so security risks exist.\n");
    EXPECT_EQ(change.out, "created user bob: password set (sha256)\n");
    EXPECT_EQ(login("bob", "abc").exit_code, 0);
}

TEST_F(AccountsCliTest, LoginVerifiesEveryFormAndHidesUnknownUsers) {
    configure_policy();
    const struct {
        const char *user;
        const char *form;
    } users[] = {{"ann", "sha256"}, {"ben", "secret"}, {"cat", "aes"}};
    for (const auto &u : users) {
        // Each user is stored in a different form, and the login that follows has to succeed for
        // all three.
        ASSERT_EQ(passwd(u.user, "Correct7Horse", {"--form", u.form}).exit_code, 0) << u.form;
        // Configured for the user's own form: nothing to upgrade.
        const Outcome good = login(u.user, "Correct7Horse", {"--form", u.form});
        EXPECT_EQ(good.exit_code, 0) << u.form;
        EXPECT_EQ(good.out, "login ok\n") << u.form;
        // The comparison with the current password works in every form.
        EXPECT_EQ(passwd(u.user, "Correct7Horse", {"--form", u.form}).exit_code, 1) << u.form;
    }
    // Differs from the right password in the last letter only. Its output is then compared with
    // that for a user who does not exist, so that login does not reveal which names are taken.
    const Outcome wrong = login("ann", "Correct7Horsf");
    const Outcome unknown = login("zed", "Correct7Horse");
    EXPECT_EQ(wrong.exit_code, 1);
    EXPECT_EQ(unknown.exit_code, 1);
    EXPECT_EQ(wrong.err, "login failed\n");
    EXPECT_EQ(wrong.out, "");
    EXPECT_EQ(unknown.out, wrong.out);
    EXPECT_EQ(unknown.err, wrong.err);

    // Each user's form and count, and what a login at the configured count
    // and form (sha256) would upgrade.
    const Outcome listing = run({"users", "--store", store(), "--iterations", kTestIterations});
    EXPECT_EQ(listing.exit_code, 0);
    // One line a user, with no heading.
    EXPECT_EQ(count(listing.out, "\n"), 3u) << listing.out;
    const struct {
        const char *user;
        const char *form_and_count;
        const char *end;
    } rows[] = {
        {"ann", " sha256 2000 ", "Z  90 days left"},
        {"ben", " secret - ",
         "Z  90 days left  upgrade at login: secret form while sha256 is "
         "configured"},
        {"cat", " aes    - ", "Z  90 days left"},
    };
    for (const auto &r : rows) {
        const size_t line = listing.out.find(std::string(r.user) + " ");
        ASSERT_NE(line, std::string::npos) << listing.out;
        const std::string row = listing.out.substr(line, listing.out.find('\n', line) - line);
        EXPECT_NE(row.find(r.form_and_count), std::string::npos) << row;
        // Tests that the row ends with the text: the distance from its last occurrence to the end
        // of the row must equal its length. For ann and cat this also shows that no upgrade note
        // follows the days left.
        EXPECT_EQ(row.size() - row.rfind(r.end), std::string(r.end).size()) << row;
    }
}

TEST_F(AccountsCliTest, LoginFollowsTheLifeCycle) {
    configure_policy();
    ASSERT_EQ(passwd("alice", "Correct7Horse").exit_code, 0);
    struct Case {
        int age_days;
        int exit_code;
        const char *out;
        const char *err;
        const char *users_left;
    } const cases[] = {
        {0, 0, "login ok\n", "", "90 days left"},
        {85, 0, "login ok\nUser's password will expire soon. Please check it!\n5 days left\n", "",
         "5 days left"},
        {91, 3, "",
         "The password has passed of life cycle!\n"
         "Change it with 'pwd-policy passwd alice --store STORE'.\n",
         "expired"},
    };
    for (const Case &c : cases) {
        age_store(c.age_days);
        const Outcome in = login("alice", "Correct7Horse");
        EXPECT_EQ(in.exit_code, c.exit_code) << c.age_days << " days";
        // The advice names the store the user gave.
        std::string expected = c.err;
        // STORE stands for the test's own path, which is known only at run time; rows without it
        // are compared as they are.
        const size_t at = expected.find("STORE");
        if (at != std::string::npos) expected.replace(at, 5, store());
        EXPECT_EQ(in.out, c.out) << c.age_days << " days";
        EXPECT_EQ(in.err, expected) << c.age_days << " days";
        EXPECT_NE(run({"users", "--store", store()}).out.find(c.users_left), std::string::npos)
            << c.age_days << " days";
    }
    // The store is still 91 days old from the last case, so this login passes only because a life
    // cycle of 0 turns expiry off.
    ASSERT_EQ(run({"settings", "set", "life-cycle", "0"}).exit_code, 0);
    EXPECT_EQ(login("alice", "Correct7Horse").exit_code, 0);
    EXPECT_NE(run({"users", "--store", store()}).out.find("no life cycle"), std::string::npos);
}

TEST_F(AccountsCliTest, StoreErrorsAndBadUsers) {
    configure_policy();
    for (const char *user :
         {"-rf", ".hidden", "a b", "x/y", "", "averyveryverylongusernamebeyond32c"}) {
        // Exit code 2 sets a command that cannot be carried out apart from 1, which means a
        // password was refused or a login failed.
        EXPECT_EQ(passwd(user, "Correct7Horse").exit_code, 2) << "'" << user << "'";
        EXPECT_EQ(login(user, "Correct7Horse").exit_code, 2) << "'" << user << "'";
    }
    EXPECT_EQ(passwd("alice", "Correct7Horse", {"--form", "priv"}).exit_code, 2);
    // passwd creates a missing store but not the directories above it.
    EXPECT_EQ(
        run({"passwd", "alice", "--store", tmpdir() + "/no/such/dir/accounts"}, "Correct7Horse\n")
            .exit_code,
        2);
}

// A store the flows refuse, whatever the reason: passwd, login and users exit
// 2 with the store's own words on stderr, behind the tool's "refusing the
// account store" for one that fails the trust rule. Which stores are refused,
// in which words, and that nothing is written is tests/store's.
TEST_F(AccountsCliTest, AStoreTheFlowsRefuseExitsTwoWithTheStoresWords) {
    configure_policy();
    ASSERT_EQ(passwd("alice", "Correct7Horse").exit_code, 0);
    const std::string good = read_file(store());
    const struct {
        const char *what;
        store::StoreFault fault;
        const char *prefix;   // the tool's words before the store's
        bool passwd_creates;  // passwd makes a missing store: not refused
    } kCases[] = {
        {"damaged", store::StoreFault::kDamaged, "", false},
        {"writable by others", store::StoreFault::kUntrusted,
         "refusing the account store: ", false},
        {"missing", store::StoreFault::kMissing, "", true},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        // Puts back sound content and the strict mode, since the case before may have damaged the
        // store or opened it to others.
        write_file(store(), good);
        ASSERT_EQ(::chmod(store().c_str(), 0600), 0);
        switch (c.fault) {
            case store::StoreFault::kDamaged:
                // A single line the format does not know makes the whole store damaged, although
                // the entries before it are sound.
                write_file(store(), good + "  colour blue\n");
                break;
            case store::StoreFault::kUntrusted:
                ASSERT_EQ(::chmod(store().c_str(), 0666), 0);
                break;
            default:
                ASSERT_EQ(::unlink(store().c_str()), 0);
                break;
        }
        // Opens the store directly to get the library's message, which the tool's output is then
        // compared with, so the wording is not repeated here.
        store::StoreError error;
        ASSERT_FALSE(
            store::AccountStore::open(store(), store::AccountStore::Access::kRead, false, error));
        // Makes sure the setup caused the fault that the row names, and not some other one.
        ASSERT_EQ(error.fault, c.fault) << error.message;
        for (const std::string command : {"passwd", "login", "users"}) {
            // Running it would create the store, and login and users would then no longer meet a
            // missing one.
            if (command == "passwd" && c.passwd_creates) continue;
            // The login uses the right password and the change a new one, so the store is the only
            // ground for refusal.
            const Outcome refused = command == "passwd"  ? passwd("alice", "Second7Horse")
                                    : command == "login" ? login("alice", "Correct7Horse")
                                                         : run({"users", "--store", store()});
            EXPECT_EQ(refused.exit_code, 2) << command;
            EXPECT_EQ(refused.out, "") << command;
            EXPECT_EQ(refused.err, "pwd-policy " + command + ": " + c.prefix + error.message + "\n")
                << command;
        }
    }
}

TEST_F(AccountsCliTest, ConcurrentChangesLoseNothing) {
    configure_policy();
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        // Two different users, whose changes go into the same file. Were both processes to read it
        // before either wrote, the later write would drop the other's user.
        const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        const pid_t first = start(
            {"passwd", a, "--store", store(), "--iterations", kTestIterations}, "Correct7Horse\n");
        // Started before the first is waited for, so that the two can overlap. In round 0 there is
        // no store yet, and both may set out to create it.
        const pid_t second = start(
            {"passwd", b, "--store", store(), "--iterations", kTestIterations}, "Correct7Horse\n");
        EXPECT_EQ(finish(first), 0) << a;
        EXPECT_EQ(finish(second), 0) << b;
    }
    // Two changes of one user at once: both reach the history.
    const pid_t first = start({"passwd", "a0", "--store", store(), "--iterations", kTestIterations},
                              "Second7Horse\n");
    // Both new passwords differ from each other and from the Correct7Horse of round 0, so both
    // changes are valid in whichever order the lock lets them through.
    const pid_t second = start(
        {"passwd", "a0", "--store", store(), "--iterations", kTestIterations}, "Third7Horse\n");
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(finish(second), 0);

    const Outcome listing = run({"users", "--store", store()});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    // The space after the name keeps "a1" from being found in the rows of "a10" and "a11".
    for (int round = 0; round < kRounds; ++round)
        for (const char *prefix : {"a", "b"})
            EXPECT_NE(listing.out.find(prefix + std::to_string(round) + " "), std::string::npos)
                << prefix << round;
    // Two changes came after this password, so it cannot be the current one and the message is
    // certain. Which of the other two came last is not known: one is refused as current and one as
    // used before, so only their exit codes are checked.
    EXPECT_EQ(passwd("a0", "Correct7Horse").err, "Error: The password has been used before.\n");
    EXPECT_EQ(passwd("a0", "Second7Horse").exit_code, 1);
    EXPECT_EQ(passwd("a0", "Third7Horse").exit_code, 1);
}

}  // namespace
}  // namespace pwd_policy_cli_test
