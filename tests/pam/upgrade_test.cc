// SPDX-License-Identifier: Apache-2.0
// The upgrade at login through the PAM library: a weaker stored form is
// rewritten by pam_authenticate, never at the cost of the login.
#include <syslog.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "file_size_limit.h"
#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"
#include "pwd_policy_store/frontend.h"

namespace pwd_policy::pam_test {
namespace {

namespace store = pwd_policy::store;
using store::Form;

class UpgradeTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
    }
};

TEST_F(UpgradeTest, AuthenticateRewritesAWeakerFormAsTheOptionsSay) {
    service("nodelay form=secret");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    ASSERT_EQ(change("bob", kGood).result, PAM_SUCCESS);
    service("nodelay form=aes");
    ASSERT_EQ(change("carol", kGood).result, PAM_SUCCESS);
    const auto alice_before = stored("alice");
    ASSERT_TRUE(alice_before);

    service("nodelay no_upgrade");
    EXPECT_EQ(login("bob", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(stored("bob")->form, Form::kSecret);

    service("nodelay");
    clear_syslog();
    EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    const auto alice = stored("alice");
    ASSERT_TRUE(alice);
    EXPECT_EQ(alice->form, Form::kSha256);
    EXPECT_EQ(alice->iterations, kTestIterations);
    EXPECT_EQ(alice->pwd_time, alice_before->pwd_time);
    EXPECT_EQ(alice->history, alice_before->history);
    EXPECT_TRUE(logged_at(LOG_INFO,
                          "stored password of alice upgraded (secret form while sha256 is "
                          "configured): sha256, 2000 iterations, new salt"));
    EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(login("alice", "Good-Passw0rd2").result, PAM_AUTH_ERR);

    // The aes form only when asked for, then in the configured form.
    EXPECT_EQ(login("carol", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(stored("carol")->form, Form::kAes);
    service("nodelay upgrade_reversible iterations=3000");
    EXPECT_EQ(login("carol", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(stored("carol")->form, Form::kSha256);
    EXPECT_EQ(stored("carol")->iterations, 3000);
    // A wrong password rewrites nothing.
    const std::string before = store_bytes();
    service("nodelay iterations=4000");
    EXPECT_EQ(login("carol", "Good-Passw0rd2").result, PAM_AUTH_ERR);
    EXPECT_EQ(store_bytes(), before);
    EXPECT_FALSE(syslog_contains(kGood)) << "a password reached the log";
}

TEST_F(UpgradeTest, AStoreThatCannotBeSavedStillLetsTheLoginSucceed) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    service("nodelay iterations=4000");
    const std::string before = store_bytes();
    clear_syslog();
    {
        const pwd_policy_test::FileSizeLimit limit(16);
        ASSERT_TRUE(limit.applied());
        EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    }
    EXPECT_EQ(store_bytes(), before);
    EXPECT_TRUE(logged_at(LOG_WARNING,
                          "stored password of alice not upgraded (fewer iterations than "
                          "configured), the login goes on: cannot write " +
                              store_path()));
    EXPECT_EQ(login("alice", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(stored("alice")->iterations, 4000);
}

// A count the option table refuses is a line the module cannot read: each
// step fails with PAM_SERVICE_ERR before anything is asked, and logs the
// table's words.
// Which counts are refused, in which words, is tests/store's.
TEST_F(UpgradeTest, AnIterationsOptionOutsideTheRangeFailsEveryStep) {
    service("nodelay");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    const store::OptionRow *iterations = store::find_option("iterations", store::kModuleLine);
    ASSERT_NE(iterations, nullptr);
    store::FrontendOptions options;
    std::string words;
    ASSERT_FALSE(
        store::set_option(*iterations, store::kModuleLine, true, "10000001", options, words));
    // After the fixture's own iterations=: the last word is the one read.
    service("nodelay iterations=10000001");
    clear_syslog();
    const struct {
        const char *step;
        Outcome outcome;
    } kSteps[] = {
        {"password", change("alice", "Other-Passw0rd2")},
        {"auth", login("alice", kGood)},
        {"account", account("alice")},
    };
    for (const auto &s : kSteps) {
        EXPECT_EQ(s.outcome.result, PAM_SERVICE_ERR) << s.step;
        EXPECT_TRUE(s.outcome.prompts.empty()) << s.step;
    }
    EXPECT_EQ(log_lines(LOG_ERR, {words}), 3) << "one line for each step: " << words;
}

}  // namespace
}  // namespace pwd_policy::pam_test
