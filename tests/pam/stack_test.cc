// SPDX-License-Identifier: Apache-2.0
// The module as two lines of a password stack (check_only before the system's
// module, the saving line after it), retry=, require_policy and the module's
// log lines.
#include <sys/stat.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

constexpr const char *kWeakWarning = "Warning: The password is too weak, so security risks exist.";

class StackTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
    }

    // The system's pam_permit/pam_deny are host programs' modules; an emulated
    // target without modules of its own says so.
    static bool system_modules_usable() {
        return std::getenv("PWD_POLICY_NO_TARGET_PAM_MODULES") == nullptr;
    }

    // A checking line, the line in the middle, and the saving line.
    void two_lines(const std::string &middle, const std::string &options = "") const {
        service_lines("password requisite MODULE store=STORE check_only enforce_for_root " +
                      options + "\npassword " + middle +
                      "\npassword required MODULE store=STORE use_authtok enforce_for_root " +
                      options + "\n");
    }

    Outcome change_answering(const std::string &user, const Strings &answers) const {
        PamSession session(tmpdir() + "/pam.d", kService, user);
        session.answer(answers);
        return session.chauthtok();
    }
};

TEST_F(StackTest, ALaterRefusalLeavesTheStoreAsItWas) {
    if (!system_modules_usable()) GTEST_SKIP() << "pam_deny.so is not installed for the emulator";
    two_lines("required pam_permit.so");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    const std::string before = store_bytes();

    // The system's module refuses after the check passed: nothing saved.
    two_lines("requisite pam_deny.so");
    EXPECT_NE(change("alice", "Other-Passw0rd2").result, PAM_SUCCESS);
    EXPECT_EQ(store_bytes(), before);

    // The check line refuses on its own, before the system's module is asked.
    two_lines("required pam_permit.so");
    const Outcome reuse = change("alice", kGood);
    EXPECT_EQ(reuse.result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(reuse.errors, Strings{"Error: The password is the same as the current password."});
    EXPECT_EQ(store_bytes(), before);

    // Both lines pass: saved, and the warning is shown once only.
    const Outcome weak = change("alice", "Abc1234");
    EXPECT_EQ(weak.result, PAM_SUCCESS);
    EXPECT_EQ(weak.infos, Strings{kWeakWarning});
    EXPECT_EQ(weak.prompts, (Strings{"New password: ", "Retype new password: "}));
    EXPECT_NE(store_bytes(), before);
    EXPECT_EQ(log_lines(LOG_NOTICE, {"password changed for alice"}), 2);
}

TEST_F(StackTest, TheCheckingLineAloneSavesNothing) {
    service_lines("password required MODULE store=STORE check_only enforce_for_root\n");
    EXPECT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(store_bytes(), "");
    EXPECT_EQ(log_lines(LOG_NOTICE, {"password changed"}), 0);
}

TEST_F(StackTest, RetryAsksAgainAfterARefusalOrAMismatch) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    service("enforce_for_root retry=3");
    const Outcome third = change_answering(
        "alice", {"Ab1-short", "Ab1-short", kGood, "Typo-Passw0rd1", kGood, kGood});
    EXPECT_EQ(third.result, PAM_SUCCESS);
    EXPECT_EQ(third.prompts.size(), 6u);
    EXPECT_EQ(third.errors.front(), "Error: The password must contain at least 10 characters.");
    EXPECT_TRUE(stored("alice"));
    EXPECT_EQ(log_lines(LOG_NOTICE, {"password change for alice: the new passwords did not "
                                     "match"}),
              1);

    // Without retry= one mismatch ends the change with the usual code.
    service("enforce_for_root");
    const Outcome once = change_answering("bob", {kGood, "Typo-Passw0rd1"});
    EXPECT_EQ(once.result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(once.prompts.size(), 2u);
    EXPECT_FALSE(stored("bob"));

    // A count outside 1 to 10 is a line the module cannot read: the change
    // fails before anything is asked.
    for (const char *retry : {"retry=0", "retry=11", "retry=x"}) {
        SCOPED_TRACE(retry);
        service(std::string("enforce_for_root ") + retry);
        clear_syslog();
        EXPECT_EQ(log_lines(LOG_ERR, {"retry= takes a count from 1 to 10"}), 0)
            << "read only when used";
        const Outcome bad = change_answering("bob", {"Ab1-short", "Ab1-short", kGood, kGood});
        EXPECT_EQ(bad.result, PAM_SERVICE_ERR);
        EXPECT_TRUE(bad.prompts.empty());
        EXPECT_EQ(log_lines(LOG_ERR, {std::string("retry= takes a count from 1 to 10, not '") +
                                      (retry + 6) + "'"}),
                  1)
            << "the preliminary pass fails, the update pass does not run";
        EXPECT_FALSE(stored("bob"));
    }
}

TEST_F(StackTest, RequirePolicyFailsClosedWithoutAPolicyOrATrustedDirectory) {
    service("enforce_for_root require_policy");
    // running = 1 alone is no policy.
    remove_setting(PWD_POLICY_ENV_NO_REPEAT_TS);
    Outcome outcome = change("alice", kGood);
    EXPECT_EQ(outcome.result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(outcome.errors, Strings{"The password policy is not configured, so no password can "
                                      "be changed now. Ask the administrator."});
    EXPECT_EQ(log_lines(LOG_ERR, {"password change for alice refused (require_policy): no "
                                  "password policy is configured"}),
              1);
    EXPECT_FALSE(stored("alice"));

    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    EXPECT_EQ(change("alice", kGood).result, PAM_SUCCESS);

    // A directory that others may write could hold anyone's policy.
    ASSERT_EQ(::chmod(env_dir().c_str(), 0777), 0);
    clear_syslog();
    EXPECT_EQ(change("alice", "Other-Passw0rd2").result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(log_lines(LOG_ERR, {"is writable by"}), 1);
    ASSERT_EQ(::chmod(env_dir().c_str(), 0755), 0);

    // Without the option a missing policy is a warning, once per change.
    remove_setting(PWD_POLICY_ENV_PWD_MIN_SIZE);
    service("enforce_for_root");
    clear_syslog();
    EXPECT_EQ(change("alice", "Other-Passw0rd2").result, PAM_SUCCESS);
    EXPECT_EQ(
        log_lines(LOG_WARNING, {"password change for alice: no password policy is configured"}), 1);
}

TEST_F(StackTest, ModuleLinesNameTheUserAndGoToAuthpriv) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 10);
    service("enforce_for_root nodelay user_unknown");
    ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    EXPECT_EQ(change("alice", kGood).result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(change("alice", "Ab1-short").result, PAM_AUTHTOK_ERR);
    EXPECT_EQ(log_lines(LOG_NOTICE,
                        {"password change for alice refused: the same as the current password"}),
              1);
    EXPECT_EQ(log_lines(LOG_NOTICE, {"password change for alice refused: refused by the "
                                     "policy (result 3)"}),
              1);
    // A user outside the store, left to the next module, is no failure here.
    EXPECT_EQ(login("bob", kGood).result, PAM_USER_UNKNOWN);
    EXPECT_EQ(log_lines(LOG_NOTICE, {"authentication failure"}), 0);
    EXPECT_EQ(login("alice", "Wrong-Passw0rd1").result, PAM_AUTH_ERR);
    EXPECT_EQ(log_lines(LOG_NOTICE, {"authentication failure; user=alice"}), 1);
    const std::vector<SyslogLine> lines = syslog_lines();
    ASSERT_FALSE(lines.empty());
    for (const SyslogLine &line : lines) EXPECT_EQ(line.facility, LOG_AUTHPRIV) << line.text;
}

}  // namespace
}  // namespace pwd_policy::pam_test
