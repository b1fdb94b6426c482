// SPDX-License-Identifier: Apache-2.0
// passwd, login and users over an account store; the store's format, its
// damage checks and its lock.
#include <sys/stat.h>

#include <ctime>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

// Replaces the first occurrence of from; a from ending in '*' stands for the
// rest of its line as well.
std::string replace_first(const std::string &text, std::string from, const std::string &to) {
    const bool to_line_end = !from.empty() && from.back() == '*';
    if (to_line_end) from.pop_back();
    const size_t at = text.find(from);
    if (at == std::string::npos) return text;
    const size_t end = to_line_end ? text.find('\n', at) : at + from.size();
    return text.substr(0, at) + to + text.substr(end);
}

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

    Outcome passwd(const std::string &user, const std::string &password,
                   const std::vector<std::string> &extra = {}) const {
        std::vector<std::string> args = {"passwd", user,           "--store",
                                         store(),  "--iterations", kTestIterations};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, password + "\n");
    }
    Outcome login(const std::string &user, const std::string &password,
                  const std::vector<std::string> &extra = {}) const {
        std::vector<std::string> args = {"login", user,           "--store",
                                         store(), "--iterations", kTestIterations};
        args.insert(args.end(), extra.begin(), extra.end());
        return run(args, password + "\n");
    }
    // Moves the (one) user's "set" time days into the past.
    void age_store(int days) const {
        char when[32];
        const time_t then = std::time(nullptr) - static_cast<time_t>(days) * 86400;
        struct tm utc {};
        gmtime_r(&then, &utc);
        std::strftime(when, sizeof when, "%Y-%m-%dT%H:%M:%SZ", &utc);
        write_file(store(),
                   replace_first(read_file(store()), "  set *", std::string("  set ") + when));
    }
};

TEST_F(AccountsCliTest, PasswdRunsTheWholeChangeFlow) {
    configure_policy();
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
        const std::string before = read_file(store());
        const Outcome change = passwd("alice", step.password);
        EXPECT_EQ(change.exit_code, step.exit_code) << step.password << ": " << change.err;
        const bool changed = step.exit_code == 0;
        const std::string &text = changed ? change.out : change.err;
        EXPECT_EQ(text.rfind(step.text_starts, 0), 0u) << step.password << ": " << text;
        EXPECT_EQ(changed ? change.err : change.out, "") << step.password;
        if (!changed) {
            EXPECT_EQ(read_file(store()), before) << step.password;
        }
    }
    const std::string text = read_file(store());
    for (const Step &step : steps)
        EXPECT_EQ(text.find(step.password), std::string::npos) << "clear text in the store";
    // The history keeps the configured depth.
    EXPECT_EQ(count(text, "\n  history $1c$"), 3u);
    struct stat info {};
    ASSERT_EQ(::stat(store().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(AccountsCliTest, WeakPasswordsAreAcceptedWithTheWarning) {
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
        ASSERT_EQ(passwd(u.user, "Correct7Horse", {"--form", u.form}).exit_code, 0) << u.form;
        // Configured for the user's own form: nothing to upgrade.
        const Outcome good = login(u.user, "Correct7Horse", {"--form", u.form});
        EXPECT_EQ(good.exit_code, 0) << u.form;
        EXPECT_EQ(good.out, "login ok\n") << u.form;
        // The comparison with the current password works in every form.
        EXPECT_EQ(passwd(u.user, "Correct7Horse", {"--form", u.form}).exit_code, 1) << u.form;
    }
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
        const size_t at = expected.find("STORE");
        if (at != std::string::npos) expected.replace(at, 5, store());
        EXPECT_EQ(in.out, c.out) << c.age_days << " days";
        EXPECT_EQ(in.err, expected) << c.age_days << " days";
        EXPECT_NE(run({"users", "--store", store()}).out.find(c.users_left), std::string::npos)
            << c.age_days << " days";
    }
    ASSERT_EQ(run({"settings", "set", "life-cycle", "0"}).exit_code, 0);
    EXPECT_EQ(login("alice", "Correct7Horse").exit_code, 0);
    EXPECT_NE(run({"users", "--store", store()}).out.find("no life cycle"), std::string::npos);
}

TEST_F(AccountsCliTest, StoreErrorsAndBadUsers) {
    configure_policy();
    EXPECT_EQ(login("alice", "Correct7Horse").exit_code, 2);  // no store yet
    EXPECT_EQ(run({"users", "--store", store()}).exit_code, 2);
    for (const char *user :
         {"-rf", ".hidden", "a b", "x/y", "", "averyveryverylongusernamebeyond32c"}) {
        EXPECT_EQ(passwd(user, "Correct7Horse").exit_code, 2) << "'" << user << "'";
        EXPECT_EQ(login(user, "Correct7Horse").exit_code, 2) << "'" << user << "'";
    }
    EXPECT_EQ(passwd("alice", "Correct7Horse", {"--form", "priv"}).exit_code, 2);
    EXPECT_EQ(
        run({"passwd", "alice", "--store", tmpdir() + "/no/such/dir/accounts"}, "Correct7Horse\n")
            .exit_code,
        2);
}

// Each kind of damage is a unit test of the parser (tests/store); here the
// tool's handling of one.
TEST_F(AccountsCliTest, ADamagedStoreIsRefusedAndLeftUntouched) {
    configure_policy();
    ASSERT_EQ(passwd("alice", "Correct7Horse").exit_code, 0);
    ASSERT_EQ(passwd("alice", "Second7Horse").exit_code, 0);
    const std::string good = read_file(store());
    ASSERT_NE(good.find("\nuser alice\n  form sha256\n  password $1c$"), std::string::npos) << good;
    const std::string damaged = replace_first(good, "  set *", "  set 2025-02-30T00:00:00Z");
    ASSERT_NE(damaged, good);
    write_file(store(), damaged);
    const Outcome change = passwd("alice", "Third7Horse");
    EXPECT_EQ(change.exit_code, 2);
    EXPECT_NE(change.err.find(store() + ":8: bad time"), std::string::npos) << change.err;
    EXPECT_NE(change.err.find("correct that line or restore a copy"), std::string::npos)
        << change.err;
    EXPECT_EQ(read_file(store()), damaged);
    EXPECT_EQ(login("alice", "Second7Horse").exit_code, 2);
    write_file(store(), "");
    const Outcome empty = passwd("alice", "Third7Horse");
    EXPECT_EQ(empty.exit_code, 2);
    EXPECT_NE(empty.err.find(store() + ":1: no 'pwd-policy-store 1' line"), std::string::npos)
        << empty.err;
    EXPECT_EQ(read_file(store()), "");
}

TEST_F(AccountsCliTest, TwoRunsStoreOnePasswordWithDifferentSalts) {
    configure_policy();
    // (The aes form has no salt: its index takes 1024 values only.)
    for (const char *form : {"sha256", "secret"}) {
        ASSERT_EQ(passwd("alice", "Shared7Horse", {"--form", form}).exit_code, 0) << form;
        ASSERT_EQ(passwd("bob", "Shared7Horse", {"--form", form}).exit_code, 0) << form;
        const std::string text = read_file(store());
        const auto password_of = [&text](const std::string &user) {
            const size_t block = text.find("\nuser " + user + "\n");
            const size_t at = text.find("  password ", block);
            return text.substr(at, text.find('\n', at) - at);
        };
        EXPECT_NE(password_of("alice"), password_of("bob")) << form;
        EXPECT_EQ(login("alice", "Shared7Horse").exit_code, 0) << form;
        EXPECT_EQ(login("bob", "Shared7Horse").exit_code, 0) << form;
        ASSERT_EQ(::unlink(store().c_str()), 0);
    }
}

TEST_F(AccountsCliTest, AStoreOthersCouldWriteIsRefusedWithWhatToChange) {
    configure_policy();
    ASSERT_EQ(passwd("alice", "Correct7Horse").exit_code, 0);
    const std::string before = read_file(store());
    ASSERT_EQ(::chmod(store().c_str(), 0666), 0);
    for (const Outcome &refused : {passwd("alice", "Second7Horse"), login("alice", "Correct7Horse"),
                                   run({"users", "--store", store()})}) {
        EXPECT_EQ(refused.exit_code, 2);
        EXPECT_NE(refused.err.find("refusing the account store: " + store() +
                                   " is writable by group or others (mode 0666); run 'chmod go-w " +
                                   store() + "'"),
                  std::string::npos)
            << refused.err;
    }
    EXPECT_EQ(read_file(store()), before);
    ASSERT_EQ(::chmod(store().c_str(), 0600), 0);
    EXPECT_EQ(login("alice", "Correct7Horse").exit_code, 0);
}

TEST_F(AccountsCliTest, ConcurrentChangesLoseNothing) {
    configure_policy();
    constexpr int kRounds = 12;
    for (int round = 0; round < kRounds; ++round) {
        const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
        const pid_t first = start(
            {"passwd", a, "--store", store(), "--iterations", kTestIterations}, "Correct7Horse\n");
        const pid_t second = start(
            {"passwd", b, "--store", store(), "--iterations", kTestIterations}, "Correct7Horse\n");
        EXPECT_EQ(finish(first), 0) << a;
        EXPECT_EQ(finish(second), 0) << b;
    }
    // Two changes of one user at once: both reach the history.
    const pid_t first = start({"passwd", "a0", "--store", store(), "--iterations", kTestIterations},
                              "Second7Horse\n");
    const pid_t second = start(
        {"passwd", "a0", "--store", store(), "--iterations", kTestIterations}, "Third7Horse\n");
    EXPECT_EQ(finish(first), 0);
    EXPECT_EQ(finish(second), 0);

    const Outcome listing = run({"users", "--store", store()});
    ASSERT_EQ(listing.exit_code, 0) << listing.err;
    for (int round = 0; round < kRounds; ++round)
        for (const char *prefix : {"a", "b"})
            EXPECT_NE(listing.out.find(prefix + std::to_string(round) + " "), std::string::npos)
                << prefix << round;
    EXPECT_EQ(passwd("a0", "Correct7Horse").err, "Error: The password has been used before.\n");
    EXPECT_EQ(passwd("a0", "Second7Horse").exit_code, 1);
    EXPECT_EQ(passwd("a0", "Third7Horse").exit_code, 1);
}

}  // namespace
}  // namespace pwd_policy_cli_test
