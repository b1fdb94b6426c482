// SPDX-License-Identifier: Apache-2.0
// Host mode, the default: the system's module (pam_unix here, or any module
// that leaves the password in PAM_AUTHTOK) owns the password; the module
// looks it up in the blocklist at login, takes the life cycle from shadow,
// and keeps only history and times in the store. And store mode honouring
// the system's account: unknown users, locks, expiry, entries of another uid.
// The users are those of with_test_users.sh.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

constexpr const char *kUnixPassword = "Unix-Passw0rd1";  // pwdt-fresh's in shadow
constexpr const char *kOther = "Other-Passw0rd2";
constexpr const char *kExpired = "The password has passed of life cycle!";
constexpr const char *kChangeNow =
    "Your password appears on a list of passwords known to attackers. You must change it now.";
// A code none of the module's steps gives: the line after the module gives
// it, so a stack that ends with it says the module returned PAM_IGNORE.
constexpr size_t kAny = ~size_t{0};
constexpr const char *kAfterIgnore = "required pam_debug.so auth=maxtries acct=maxtries";

class HostModeTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        if (IsSkipped()) return;
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
    }

    // A policy file of the test's own, owned by the test's user.
    std::string policy_file(const std::string &text, mode_t mode = 0644) const {
        const std::string path = tmpdir() + "/policy.conf";
        {
            std::ofstream out(path, std::ios::trunc);
            out << text;
        }
        EXPECT_EQ(::chmod(path.c_str(), mode), 0);
        return path;
    }

    // pam_unix authenticates, the module looks the password up after it,
    // and the account step of the same handle answers.
    struct Login {
        Outcome auth;
        Outcome account;
    };
    Login unix_login(const std::string &user, const std::string &password) const {
        PamSession session(confdir(), kService, user);
        EXPECT_EQ(session.start_result(), PAM_SUCCESS);
        session.answer({password});
        Login login;
        login.auth = session.authenticate();
        login.account = session.acct_mgmt();
        return login;
    }
};

// The tests that stack the system's pam_unix and pam_stress, which no
// emulated architecture's root here has.
class HostModeUnixTest : public HostModeTest {
  protected:
    void SetUp() override {
        if (std::getenv("PWD_POLICY_EMULATOR") != nullptr)
            GTEST_SKIP() << "no pam_unix of the target architecture here";
        HostModeTest::SetUp();
    }
};

TEST_F(HostModeUnixTest, TheLifeCycleComesFromShadow) {
    set(PWD_POLICY_ENV_LIFE_CYCLE, 90);
    set(PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, 7);
    service_lines(
        "account [success=done new_authtok_reqd=done ignore=ignore default=die] MODULE "
        "mode=host store=STORE\naccount " +
        std::string(kAfterIgnore) + "\n");
    const struct {
        const char *user;
        int result;
        Strings errors;
        size_t infos;  // kAny: pam_debug's own text comes after an ignore
    } kCases[] = {
        {"pwdt-fresh", PAM_SUCCESS, {}, 0},
        {"pwdt-mustchange", PAM_NEW_AUTHTOK_REQD, {kExpired}, 0},  // passwd -e: day 0
        {"pwdt-old", PAM_NEW_AUTHTOK_REQD, {kExpired}, 0},         // 100 days of 90
        {"pwdt-warned", PAM_SUCCESS, {}, 2},                       // 85 days: the warning
        {"pwdt-noaging", PAM_SUCCESS, {}, 0},                      // no last change recorded
        {"pwdt-noshadow", PAM_MAXTRIES, {}, kAny},                 // not this module's
        {"no-such-user", PAM_MAXTRIES, {}, kAny},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.user);
        const Outcome outcome = account(c.user);
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errors, c.errors);
        if (c.infos != kAny) {
            EXPECT_EQ(outcome.infos.size(), c.infos);
        }
    }
    // The store is not the source: a store entry saying "changed now" does
    // not undo shadow's "change required".
    EXPECT_EQ(store_bytes(), "");
    // The life cycle off: shadow's day 0 still forces the change.
    set(PWD_POLICY_ENV_LIFE_CYCLE, 0);
    EXPECT_EQ(account("pwdt-old").result, PAM_SUCCESS);
    EXPECT_EQ(account("pwdt-mustchange").result, PAM_NEW_AUTHTOK_REQD);
}

TEST_F(HostModeUnixTest, AfterPamUnixAListedPasswordMustBeChangedAndTheLineNeverDecides) {
    build_list({kUnixPassword});
    const std::string lines =
        "auth [success=ok default=die] pam_unix.so\n"
        "auth optional MODULE mode=host store=STORE blocklist=" +
        list() +
        "\n"
        "account required MODULE mode=host store=STORE\n";
    service_lines(lines);
    clear_syslog();
    const Login listed = unix_login("pwdt-fresh", kUnixPassword);
    EXPECT_EQ(listed.auth.result, PAM_SUCCESS) << "pam_unix decides the login";
    EXPECT_EQ(listed.auth.prompts, Strings{"Password: "}) << "only pam_unix asks";
    EXPECT_EQ(listed.account.result, PAM_NEW_AUTHTOK_REQD);
    EXPECT_EQ(listed.account.errors, Strings{kChangeNow});
    EXPECT_TRUE(syslog_contains("password of user pwdt-fresh is on the blocklist"));
    EXPECT_FALSE(syslog_contains(kUnixPassword)) << "a password reached the log";

    // A wrong password is pam_unix's refusal; nothing is noted.
    const Login wrong = unix_login("pwdt-fresh", "Wrong-Passw0rd9");
    EXPECT_EQ(wrong.auth.result, PAM_AUTH_ERR);

    // Not listed: the account step lets the login go on.
    build_list({"Summer2024!"});
    const Login clean = unix_login("pwdt-fresh", kUnixPassword);
    EXPECT_EQ(clean.auth.result, PAM_SUCCESS);
    EXPECT_EQ(clean.account.result, PAM_SUCCESS);
    EXPECT_TRUE(clean.account.errors.empty());
}

TEST_F(HostModeUnixTest, AFindingAtLoginIsKeptInTheStoreUntilTheNextChange) {
    build_list({kUnixPassword});
    const std::string stack =
        "auth [success=ok default=die] pam_unix.so\n"
        "auth optional MODULE mode=host store=STORE blocklist=" +
        list() +
        "\naccount required MODULE mode=host store=STORE\n"
        "password required MODULE mode=host store=STORE\n";
    service_lines(stack);
    // An entry of the user's (a change through the stack made it).
    ASSERT_EQ(change("pwdt-fresh", kGood).result, PAM_SUCCESS);
    ASSERT_FALSE(stored("pwdt-fresh")->listed_at_login);
    EXPECT_EQ(unix_login("pwdt-fresh", kUnixPassword).account.result, PAM_NEW_AUTHTOK_REQD);
    EXPECT_TRUE(stored("pwdt-fresh")->listed_at_login);
    // A later handle without a password (a key login) is held to it too.
    const Outcome later = account("pwdt-fresh");
    EXPECT_EQ(later.result, PAM_NEW_AUTHTOK_REQD);
    EXPECT_EQ(later.errors, Strings{kChangeNow});
    // The next change clears it.
    ASSERT_EQ(change("pwdt-fresh", kOther).result, PAM_SUCCESS);
    EXPECT_FALSE(stored("pwdt-fresh")->listed_at_login);
    EXPECT_EQ(account("pwdt-fresh").result, PAM_SUCCESS);
}

TEST_F(HostModeUnixTest, AnyModuleThatLeavesThePasswordWillDo) {
    // pam_stress stands for a directory's module (pam_sss): it asks and
    // leaves the password in PAM_AUTHTOK, and no shadow entry is needed.
    build_list({kGood});
    service_lines(
        "auth [success=ok default=die] pam_stress.so\n"
        "auth optional MODULE mode=host store=STORE blocklist=" +
        list() + "\naccount required MODULE mode=host store=STORE\n");
    PamSession session(confdir(), kService, "pwdt-noshadow");
    session.answer({kGood});
    EXPECT_EQ(session.authenticate().result, PAM_SUCCESS);
    const Outcome account = session.acct_mgmt();
    EXPECT_EQ(account.result, PAM_NEW_AUTHTOK_REQD);
    EXPECT_EQ(account.errors, Strings{kChangeNow});
}

TEST_F(HostModeUnixTest, TheAuthLineAlwaysIgnoresAndNeverAsks) {
    build_list({kGood});
    const std::string after = std::string("auth ") + kAfterIgnore + "\n";
    const std::string line =
        "auth [success=done ignore=ignore default=die] MODULE mode=host store=STORE ";
    const struct {
        const char *what;
        std::string lines;
    } kCases[] = {
        {"no password from an earlier module", line + "blocklist=" + list() + "\n" + after},
        {"no list", "auth optional pam_stress.so\n" + line + "\n" + after},
        {"not listed",
         "auth optional pam_stress.so\n" + line + "blocklist=" + list() + "\n" + after},
        {"a list that cannot be used",
         "auth optional pam_stress.so\n" + line + "blocklist=/nonexistent\n" + after},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        service_lines(c.lines);
        clear_syslog();
        const Outcome outcome = login("pwdt-fresh", "Unlisted-Passw0rd5");
        EXPECT_EQ(outcome.result, PAM_MAXTRIES) << "the module returned something but PAM_IGNORE";
        EXPECT_LE(outcome.prompts.size(), 1u) << "the module never asks";
    }
    // A list that cannot be used is logged; the login is not the module's.
    EXPECT_TRUE(syslog_contains("/nonexistent"));
}

TEST_F(HostModeTest, ThePasswordLineKeepsHistoryAndTimesButNoPassword) {
    service("mode=host enforce_for_root");
    const int64_t before = std::time(nullptr);
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    auto account = stored("alice");
    ASSERT_TRUE(account);
    EXPECT_TRUE(account->password.empty());
    EXPECT_EQ(account->history.size(), 1u);
    EXPECT_EQ(account->uid, 61001);
    EXPECT_GE(account->pwd_time, before);
    EXPECT_EQ(store_bytes().find("\n  password "), std::string::npos);
    EXPECT_EQ(store_bytes().find("\n  form "), std::string::npos);
    // Reuse is refused from the history alone.
    ASSERT_EQ(change("alice", kOther).result, PAM_SUCCESS);
    const Outcome reused = change("alice", kGood);
    EXPECT_EQ(reused.result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(reused.errors, Strings{"Error: The password has been used before."});
    // An entry kept in host mode has no password to log in with, even in
    // store mode.
    service("nodelay");
    EXPECT_EQ(login("alice", kOther).result, PAM_AUTH_ERR);
}

TEST_F(HostModeTest, AStoreWithPasswordTextsLosesThemAtTheNextHostSave) {
    service("enforce_for_root");
    ASSERT_EQ(change("bob", kGood).result, PAM_SUCCESS);
    ASSERT_EQ(change("carol", kGood).result, PAM_SUCCESS);
    ASSERT_FALSE(stored("bob")->password.empty());
    service("mode=host enforce_for_root");
    // Read as it is: bob's history still refuses his password.
    EXPECT_EQ(change("bob", kGood).result, PAM_AUTHTOK_ERR);
    EXPECT_FALSE(stored("bob")->password.empty()) << "a refusal saves nothing";
    ASSERT_EQ(change("bob", kOther).result, PAM_SUCCESS);
    EXPECT_TRUE(stored("bob")->password.empty());
    EXPECT_TRUE(stored("carol")->password.empty()) << "every text goes at the save";
    EXPECT_EQ(stored("carol")->history.size(), 1u);
}

TEST_F(HostModeTest, StoreModeHonoursTheSystemsAccount) {
    service("nodelay");
    for (const char *user : {"alice", "pwdt-locked", "pwdt-star", "pwdt-expired"})
        ASSERT_EQ(change(user, kGood).result, PAM_SUCCESS) << user;
    EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    // Locked in shadow: refused with the right password as with a wrong one.
    for (const char *user : {"pwdt-locked", "pwdt-star"}) {
        SCOPED_TRACE(user);
        clear_syslog();
        EXPECT_EQ(login(user, kGood).result, PAM_AUTH_ERR);
        EXPECT_EQ(login(user, kOther).result, PAM_AUTH_ERR);
        EXPECT_TRUE(syslog_contains(std::string("user=") + user + " is locked (shadow)"));
    }
    // Expired in shadow: the account step says so.
    EXPECT_EQ(login("pwdt-expired", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(account("pwdt-expired").result, PAM_ACCT_EXPIRED);
    EXPECT_EQ(account("alice").result, PAM_SUCCESS);
    // Not in the passwd database: unknown at every step.
    EXPECT_EQ(login("no-such-user", kGood).result, PAM_USER_UNKNOWN);
    EXPECT_EQ(account("no-such-user").result, PAM_USER_UNKNOWN);
    EXPECT_EQ(change("no-such-user", kGood).result, PAM_USER_UNKNOWN);
    EXPECT_FALSE(stored("no-such-user"));
}

TEST_F(HostModeTest, AnEntryOfAnotherUidIsIgnoredAndStartedAfresh) {
    service("nodelay");
    ASSERT_EQ(change("dave", kGood).result, PAM_SUCCESS);
    ASSERT_EQ(stored("dave")->uid, 61004);
    // dave deleted and made again with another uid: the entry is the old
    // dave's.
    {
        pwd_policy::store::StoreError error;
        auto store = pwd_policy::store::AccountStore::open(
            store_path(), pwd_policy::store::AccountStore::Access::kUpdate, false, error);
        ASSERT_TRUE(store) << error.message;
        store->find("dave")->uid = 4242;
        ASSERT_TRUE(store->save(error)) << error.message;
    }
    clear_syslog();
    EXPECT_EQ(login("dave", kGood).result, PAM_AUTH_ERR);
    EXPECT_TRUE(syslog_contains("the store entry was made for another uid than 61004"));
    EXPECT_EQ(account("dave").result, PAM_USER_UNKNOWN);
    EXPECT_TRUE(syslog_contains("made for uid 4242"));
    // A change starts the entry afresh: the old dave's history is gone.
    ASSERT_EQ(change("dave", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(stored("dave")->uid, 61004);
    EXPECT_EQ(stored("dave")->history.size(), 1u);
    EXPECT_EQ(login("dave", kGood).result, PAM_SUCCESS);
}

TEST_F(HostModeTest, ThePolicyFileGivesTheModuleItsKeysAndTheLineWins) {
    build_list({kGood});
    // mode, store and blocklist from the file.
    const std::string conf =
        policy_file("# the test's\nmin-size = 8\nmode = store\nstore = " + store_path() +
                    "\nblocklist = " + list() + "\nretry = 2\nenforce_for_root = yes\n");
    // The line names only the file: mode, store and list are the file's.
    service_lines("password required PLAINMODULE conf=" + conf + "\n");
    const Outcome listed = change("alice", kGood);
    EXPECT_EQ(listed.result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(listed.errors.size(), 2u) << "retry = 2 asks twice";
    ASSERT_EQ(change("alice", kOther).result, PAM_SUCCESS);
    EXPECT_TRUE(stored("alice")) << "the file's store";
    EXPECT_FALSE(stored("alice")->password.empty()) << "the file's mode";
    // The line beats the file.
    service_lines("password required PLAINMODULE conf=" + conf + " retry=1 mode=host\n");
    EXPECT_EQ(change("alice", kGood).errors.size(), 1u);
    ASSERT_EQ(change("alice", "Third-Passw0rd3").result, PAM_SUCCESS);
    EXPECT_TRUE(stored("alice")->password.empty()) << "the line's mode";
}

TEST_F(HostModeTest, AnUntrustedOrMalformedPolicyFileFailsClosed) {
    const struct {
        const char *text;
        mode_t mode;
        const char *logged;
    } kCases[] = {
        {"retry = 2\n", 0666, "refusing the policy file"},
        {"retry = 20\n", 0644, "retry takes a count from 1 to 10, not '20'"},
        {"mode = appliance\n", 0644, "mode is host or store, not 'appliance'"},
        {"require_policy\n", 0644, "expected NAME = VALUE"},
        {"check_only = yes\n", 0644, "unknown name 'check_only'"},
        {"retry = 2\nretry = 3\n", 0644, "retry given twice"},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        const std::string conf = policy_file(c.text, c.mode);
        service("conf=" + conf);
        clear_syslog();
        EXPECT_EQ(change("alice", kGood).result, PAM_SERVICE_ERR);
        EXPECT_EQ(login("alice", kGood).result, PAM_SERVICE_ERR);
        EXPECT_EQ(account("alice").result, PAM_SERVICE_ERR);
        EXPECT_TRUE(syslog_contains(c.logged));
    }
    // A file the line names must be there; the default file may be missing.
    service("conf=" + tmpdir() + "/missing.conf");
    EXPECT_EQ(account("alice").result, PAM_SERVICE_ERR);
    EXPECT_FALSE(stored("alice"));
}

}  // namespace
}  // namespace pwd_policy::pam_test
