// SPDX-License-Identifier: Apache-2.0
// Account management through the PAM library: the password's life cycle as
// the store's pwd_time gives it.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

using Strings = std::vector<std::string>;

constexpr const char *kGood = "Good-Passw0rd1";
constexpr int64_t kDay = 86400;
constexpr const char *kSoon = "User's password will expire soon. Please check it!";
constexpr const char *kExpired = "The password has passed of life cycle!";

class AccountTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_RUNNING, 1);
        set(PWD_POLICY_ENV_LIFE_CYCLE, 90);
        set(PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, 7);
        service("enforce_for_root");
        ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    }
};

TEST_F(AccountTest, LifeCycleGivesPromptAndExpiry) {
    const struct {
        const char *name;
        int64_t age;  // seconds since the password was set
        int life_cycle_days;
        int result;
        Strings errors;
        Strings infos;
    } kCases[] = {
        {"fresh", kDay, 90, PAM_SUCCESS, {}, {}},
        {"outside the prompt days", 82 * kDay, 90, PAM_SUCCESS, {}, {}},
        {"prompt, five days left", 85 * kDay + 3600, 90, PAM_SUCCESS, {}, {kSoon, "5 days left"}},
        {"prompt, last day", 89 * kDay + 3600, 90, PAM_SUCCESS, {}, {kSoon, "1 day left"}},
        {"expired", 90 * kDay + 60, 90, PAM_NEW_AUTHTOK_REQD, {kExpired}, {}},
        {"life cycle off", 400 * kDay, 0, PAM_SUCCESS, {}, {}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        set(PWD_POLICY_ENV_LIFE_CYCLE, c.life_cycle_days);
        set_pwd_time("alice", static_cast<int64_t>(std::time(nullptr)) - c.age);
        const Outcome outcome = account("alice");
        EXPECT_EQ(outcome.result, c.result);
        EXPECT_EQ(outcome.errors, c.errors);
        EXPECT_EQ(outcome.infos, c.infos);
        // Silent calls give the same answer and say nothing.
        const Outcome silent = account("alice", PAM_SILENT);
        EXPECT_EQ(silent.result, c.result);
        EXPECT_TRUE(silent.errors.empty() && silent.infos.empty());
    }
}

TEST_F(AccountTest, ExpiredPasswordIsChangedAndTheLoginGoesOn) {
    set_pwd_time("alice", static_cast<int64_t>(std::time(nullptr)) - 100 * kDay);
    ASSERT_EQ(account("alice").result, PAM_NEW_AUTHTOK_REQD);
    const Outcome changed = change("alice", "Fresh-Passw0rd2", PAM_CHANGE_EXPIRED_AUTHTOK);
    EXPECT_EQ(changed.result, PAM_SUCCESS);
    const Outcome after = account("alice");
    EXPECT_EQ(after.result, PAM_SUCCESS);
    EXPECT_TRUE(after.errors.empty() && after.infos.empty());
}

TEST_F(AccountTest, UserOutsideTheStoreIsUnknown) {
    EXPECT_EQ(account("bob").result, PAM_USER_UNKNOWN);
    EXPECT_EQ(account("not a store name").result, PAM_USER_UNKNOWN);
}

TEST_F(AccountTest, TheDocumentedStackLeavesOtherUsersToTheNextModule) {
    if (std::getenv("PWD_POLICY_NO_TARGET_PAM_MODULES") != nullptr) {
        // The system's own modules are built for the host, and the emulated
        // target has none of its own.
        GTEST_SKIP() << "pam_permit.so of the target is not installed for the emulator";
    }
    service_lines(
        "account [success=ok new_authtok_reqd=done user_unknown=ignore default=bad] MODULE "
        "store=STORE\n"
        "account required pam_permit.so\n");
    EXPECT_EQ(account("alice").result, PAM_SUCCESS);
    EXPECT_EQ(account("bob").result, PAM_SUCCESS);
    set_pwd_time("alice", static_cast<int64_t>(std::time(nullptr)) - 100 * kDay);
    EXPECT_EQ(account("alice").result, PAM_NEW_AUTHTOK_REQD);
}

}  // namespace
}  // namespace pwd_policy::pam_test
