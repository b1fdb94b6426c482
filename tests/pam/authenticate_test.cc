// SPDX-License-Identifier: Apache-2.0
// Authentication through the PAM library against the stored forms.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

using Strings = std::vector<std::string>;

constexpr const char *kGood = "Good-Passw0rd1";

class AuthenticateTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_RUNNING, 1);
    }
};

TEST_F(AuthenticateTest, EveryStoredFormAcceptsItsPasswordOnly) {
    for (const char *form : {"sha256", "secret", "aes"}) {
        SCOPED_TRACE(form);
        service(std::string("nodelay form=") + form);
        const std::string user = std::string("user-") + form;
        ASSERT_EQ(change(user, kGood).result, PAM_SUCCESS);

        const Outcome right = login(user, kGood);
        EXPECT_EQ(right.result, PAM_SUCCESS);
        EXPECT_EQ(right.prompts, Strings{"Password: "});
        EXPECT_TRUE(right.errors.empty());

        const struct {
            const char *password;
        } kWrong[] = {{"Good-Passw0rd"}, {"good-passw0rd1"}, {"Good-Passw0rd12"}, {""}};
        for (const auto &w : kWrong) EXPECT_EQ(login(user, w.password).result, PAM_AUTH_ERR);
    }
    EXPECT_TRUE(syslog_contains("authentication failure; user=user-aes"));
    EXPECT_FALSE(syslog_contains(kGood)) << "a password reached the log";
}

TEST_F(AuthenticateTest, UnknownUsersFailLikeWrongPasswordsUnlessTheStackAsks) {
    service("nodelay");
    // No store yet: nobody is known.
    EXPECT_EQ(login("alice", kGood).result, PAM_AUTH_ERR);
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(login("bob", kGood).result, PAM_AUTH_ERR);
    // A user the system does not know is no user of the store either.
    EXPECT_EQ(login("no/such name", kGood).result, PAM_USER_UNKNOWN);

    service("nodelay user_unknown");
    EXPECT_EQ(login("bob", kGood).result, PAM_USER_UNKNOWN);
    EXPECT_EQ(login("alice", "Wrong-Passw0rd").result, PAM_AUTH_ERR);
    EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);

    if (std::getenv("PWD_POLICY_NO_TARGET_PAM_MODULES") != nullptr) {
        // The system's own modules are built for the host, and the emulated
        // target has none of its own.
        GTEST_SKIP() << "pam_deny.so of the target is not installed for the emulator";
    }
    // A stack that lets the next module decide for users outside the store.
    service_lines(
        "auth [success=done user_unknown=ignore default=die] MODULE store=STORE nodelay "
        "user_unknown\n"
        "auth required pam_deny.so\n");
    EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(login("bob", kGood).result, PAM_AUTH_ERR);
}

TEST_F(AuthenticateTest, FailuresAskForTheUsualDelay) {
    service("");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    const Outcome wrong = login("alice", "Wrong-Passw0rd");
    EXPECT_EQ(wrong.result, PAM_AUTH_ERR);
    // The PAM library varies the requested two seconds by up to a half.
    EXPECT_GE(wrong.delay, 1000000);
    EXPECT_LE(wrong.delay, 3000000);
    const Outcome unknown = login("bob", kGood);
    EXPECT_GE(unknown.delay, 1000000);

    service("nodelay");
    const Outcome quick = login("alice", "Wrong-Passw0rd");
    EXPECT_EQ(quick.result, PAM_AUTH_ERR);
    EXPECT_LE(quick.delay, 0);
}

TEST_F(AuthenticateTest, DamagedStoreIsReportedAndLeftAlone) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    const std::string damaged = store_bytes() + "  colour blue\n";
    {
        std::FILE *file = std::fopen(store_path().c_str(), "w");
        ASSERT_NE(file, nullptr);
        std::fputs(damaged.c_str(), file);
        std::fclose(file);
    }
    EXPECT_EQ(login("alice", kGood).result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_TRUE(syslog_contains(store_path() + ":")) << "no store error logged";
    EXPECT_EQ(account("alice").result, PAM_PERM_DENIED);
    EXPECT_EQ(change("alice", "Other-Passw0rd2").result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(store_bytes(), damaged);
}

}  // namespace
}  // namespace pwd_policy::pam_test

namespace pwd_policy::pam_test {
namespace {

// Each change in a process of its own, as each pamtester or passwd run is.
// (The aes form has no salt: its index takes 1024 values only.)
TEST_F(AuthenticateTest, FreshProcessesStoreOnePasswordWithDifferentSalts) {
    for (const char *form : {"sha256", "secret"}) {
        SCOPED_TRACE(form);
        service(std::string("nodelay form=") + form);
        for (const char *user : {"alice", "bob"}) {
            const pid_t child = ::fork();
            if (child == 0) ::_exit(change(user, kGood).result == PAM_SUCCESS ? 0 : 1);
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << user;
        }
        const auto alice = stored("alice");
        const auto bob = stored("bob");
        ASSERT_TRUE(alice && bob);
        EXPECT_FALSE(alice->password == bob->password);
        EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
        EXPECT_EQ(login("bob", kGood).result, PAM_SUCCESS);
        ASSERT_EQ(::unlink(store_path().c_str()), 0);
    }
}

// A store another user could have written is no source of verdicts: the
// module fails closed and says why in the log.
TEST_F(AuthenticateTest, AnUntrustedStoreIsUnavailableAndTheLogSaysWhy) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    ASSERT_EQ(::chmod(store_path().c_str(), 0620), 0);
    clear_syslog();
    EXPECT_EQ(login("alice", kGood).result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(account("alice").result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(change("alice", "Other-Passw0rd2").result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_TRUE(syslog_contains("account store refused: " + store_path() +
                                " is writable by group or others (mode 0620); run 'chmod go-w " +
                                store_path() + "'"));
    ASSERT_EQ(::chmod(store_path().c_str(), 0600), 0);
    ::unlink((store_path() + ".lock").c_str());
    ASSERT_EQ(::mkfifo(store_path().c_str(), 0600), -1) << "the store is in place";
    ASSERT_EQ(::rename(store_path().c_str(), (store_path() + ".kept").c_str()), 0);
    ASSERT_EQ(::mkfifo(store_path().c_str(), 0600), 0);
    EXPECT_EQ(login("alice", kGood).result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_TRUE(syslog_contains(store_path() + " is not a regular file"));
}

}  // namespace
}  // namespace pwd_policy::pam_test
