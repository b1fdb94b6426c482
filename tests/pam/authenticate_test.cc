// SPDX-License-Identifier: Apache-2.0
// Authentication through the PAM library against the stored forms.
#include <sys/stat.h>
#include <syslog.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

using AuthenticateTest = PamTest;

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

// A store the flows refuse gives each step of the module its PAM code and an
// error line at authpriv with the store's own words, behind "account store
// refused:" for one that fails the trust rule. Which stores are refused, in
// which words, and that nothing is written is tests/store's.
TEST_F(AuthenticateTest, AStoreTheFlowsRefuseGivesEachStepItsCodeAndLogLine) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    const std::string good = store_bytes();
    enum Step { kAuth, kAccount, kPassword };
    const struct {
        const char *what;
        pwd_policy::store::StoreFault fault;
        const char *reason;  // the module's words before the store's
        int codes[3];        // of kAuth, kAccount, kPassword
    } kCases[] = {
        {"damaged",
         pwd_policy::store::StoreFault::kDamaged,
         "",
         {PAM_AUTHINFO_UNAVAIL, PAM_PERM_DENIED, PAM_AUTHTOK_ERR}},
        {"writable by the group",
         pwd_policy::store::StoreFault::kUntrusted,
         "account store refused: ",
         {PAM_AUTHINFO_UNAVAIL, PAM_AUTHINFO_UNAVAIL, PAM_AUTHINFO_UNAVAIL}},
    };
    const char *const kLinePrefix[] = {
        "authentication of alice: ", "account of alice: ", "password change for alice: "};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        {
            std::ofstream out(store_path(), std::ios::trunc);
            out << good;
            if (c.fault == pwd_policy::store::StoreFault::kDamaged) out << "  colour blue\n";
        }
        ASSERT_EQ(::chmod(store_path().c_str(),
                          c.fault == pwd_policy::store::StoreFault::kUntrusted ? 0620 : 0600),
                  0);
        pwd_policy::store::StoreError error;
        ASSERT_FALSE(pwd_policy::store::AccountStore::open(
            store_path(), pwd_policy::store::AccountStore::Access::kRead, false, error));
        ASSERT_EQ(error.fault, c.fault) << error.message;
        for (const Step step : {kAuth, kAccount, kPassword}) {
            SCOPED_TRACE(kLinePrefix[step]);
            clear_syslog();
            const Outcome outcome = step == kAuth      ? login("alice", kGood)
                                    : step == kAccount ? account("alice")
                                                       : change("alice", "Other-Passw0rd2");
            EXPECT_EQ(outcome.result, c.codes[step]);
            EXPECT_EQ(
                log_lines(LOG_ERR, {kLinePrefix[step] + std::string(c.reason) + error.message}), 1);
        }
    }
}

}  // namespace
}  // namespace pwd_policy::pam_test
