// SPDX-License-Identifier: Apache-2.0
// Account management through the PAM library: the password's life cycle as
// the store's pwd_time gives it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <syslog.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "log_capture.h"
#include "pam_fixture.h"
#include "pwd_policy.h"

namespace pwd_policy::pam_test {
namespace {

constexpr int64_t kDay = 86400;
constexpr const char *kSoon = "User's password will expire soon. Please check it!";
constexpr const char *kExpired = "The password has passed of life cycle!";

class AccountTest : public PamTest {
  protected:
    void SetUp() override {
        PamTest::SetUp();
        set(PWD_POLICY_ENV_LIFE_CYCLE, 90);
        set(PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, 7);
        service("enforce_for_root");
        ASSERT_EQ(change("alice", kGood).result, PAM_SUCCESS);
    }

    void expire_alice() const {
        set_pwd_time("alice", static_cast<int64_t>(std::time(nullptr)) - 100 * kDay);
    }

    // Replaces the settings directory with one that a child process made
    // under another user's ids, holding a life cycle of 0 days (no expiry):
    // what a local user who came first could leave there. False when this
    // process may not take other ids.
    bool foreign_settings_directory(uid_t &owner) const {
        const struct passwd *nobody = ::getpwnam("nobody");
        if (::geteuid() != 0 || nobody == nullptr) return false;
        owner = nobody->pw_uid;
        const gid_t group = nobody->pw_gid;
        const std::string scratch = tmpdir() + "/scratch";
        std::filesystem::remove_all(env_dir());
        EXPECT_EQ(::mkdir(scratch.c_str(), 0777), 0);
        EXPECT_EQ(::chmod(scratch.c_str(), 0777), 0);
        const std::string made = scratch + "/pwd_policy";
        // The child works below a descriptor: the test's TMPDIR itself is
        // closed to other users.
        const int dir = ::open(scratch.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        EXPECT_GE(dir, 0);
        const std::string file = "pwd_policy/" + base_name(PWD_POLICY_ENV_LIFE_CYCLE);
        const pid_t child = ::fork();
        if (child == 0) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(group) != 0 || ::setuid(owner) != 0)
                ::_exit(2);
            if (::mkdirat(dir, "pwd_policy", 0755) != 0) ::_exit(3);
            const int fd = ::openat(dir, file.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
            if (fd < 0 || ::write(fd, "0\n", 2) != 2 || ::close(fd) != 0) ::_exit(4);
            ::_exit(0);
        }
        ::close(dir);
        int status = 0;
        EXPECT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(::rename(made.c_str(), env_dir().c_str()), 0);
        struct stat info {};
        EXPECT_EQ(::stat(env_dir().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, owner);
        return true;
    }

    static std::string base_name(const char *path) {
        const std::string text(path);
        return text.substr(text.rfind('/') + 1);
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

TEST_F(AccountTest, RequirePolicyRefusesAnExpiredUserWhenTheSettingsAreMissing) {
    expire_alice();
    service("enforce_for_root require_policy");
    ASSERT_EQ(account("alice").result, PAM_NEW_AUTHTOK_REQD)
        << "the policy holds while it is there";

    // A boot where the settings were not applied: no life cycle at all.
    std::filesystem::remove_all(tmpdir() + "/libpub");
    clear_syslog();
    const Outcome refused = account("alice");
    EXPECT_EQ(refused.result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(log_lines(LOG_ERR, {"account for alice refused (require_policy)",
                                  tmpdir() + "/libpub is missing"}),
              1);
    // So does the login itself, before a password is asked.
    const Outcome login_refused = login("alice", kGood);
    EXPECT_EQ(login_refused.result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_TRUE(login_refused.prompts.empty());
    EXPECT_EQ(log_lines(LOG_ERR, {"authentication for alice refused (require_policy)"}), 1);

    // Without the option nothing expires: the fault require_policy is for.
    service("enforce_for_root");
    EXPECT_EQ(account("alice").result, PAM_SUCCESS);
}

TEST_F(AccountTest, AForeignSettingsDirectoryIsRefusedOrIgnoredNeverUsed) {
    expire_alice();
    uid_t owner = 0;
    if (!foreign_settings_directory(owner))
        GTEST_SKIP() << "needs root and a 'nobody' user to make another user's directory";

    service("enforce_for_root require_policy");
    clear_syslog();
    EXPECT_EQ(account("alice").result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(log_lines(LOG_ERR, {"account for alice refused (require_policy)",
                                  env_dir() + " belongs to another user (uid " +
                                      std::to_string(owner) + ")"}),
              1);

    // Without it, the other user's life cycle (0: no expiry) is not the
    // policy, and neither is any other: the step goes on as without one,
    // with a warning naming the owner and the mode.
    service("enforce_for_root");
    clear_syslog();
    EXPECT_EQ(account("alice").result, PAM_SUCCESS);
    EXPECT_EQ(log_lines(LOG_WARNING, {"account for alice: the settings directory " + env_dir(),
                                      "(owner uid " + std::to_string(owner) + ", mode 0755)",
                                      "its values are not used"}),
              1);
    // The password line cannot check without reading them: no change.
    const std::string before = store_bytes();
    EXPECT_EQ(change("alice", "Fresh-Passw0rd2").result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(store_bytes(), before);
}

TEST_F(AccountTest, AnUntrustedDirectoryOfOurOwnIsNotUsedEither) {
    // Group-writable: anyone in the group could have written a life cycle
    // that makes every password expired, or none.
    set(PWD_POLICY_ENV_LIFE_CYCLE, 1);
    ASSERT_EQ(account("alice").result, PAM_SUCCESS);
    set_pwd_time("alice", static_cast<int64_t>(std::time(nullptr)) - 2 * kDay);
    ASSERT_EQ(account("alice").result, PAM_NEW_AUTHTOK_REQD) << "trusted, the value holds";
    ASSERT_EQ(::chmod(env_dir().c_str(), 0775), 0);
    clear_syslog();
    EXPECT_EQ(account("alice").result, PAM_SUCCESS);
    EXPECT_EQ(log_lines(LOG_WARNING, {"(owner uid " + std::to_string(::geteuid()) + ", mode 0775)",
                                      "is writable by group or others"}),
              1);
    service("enforce_for_root require_policy");
    EXPECT_EQ(account("alice").result, PAM_AUTHINFO_UNAVAIL);
    // The same for the parent.
    ASSERT_EQ(::chmod(env_dir().c_str(), 0755), 0);
    ASSERT_EQ(account("alice").result, PAM_NEW_AUTHTOK_REQD);
    ASSERT_EQ(::chmod((tmpdir() + "/libpub").c_str(), 0777), 0);
    clear_syslog();
    EXPECT_EQ(account("alice").result, PAM_AUTHINFO_UNAVAIL);
    EXPECT_EQ(log_lines(LOG_ERR, {tmpdir() + "/libpub is writable by group or others (mode 0777)"}),
              1);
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
