// SPDX-License-Identifier: Apache-2.0
// A root writer and a settings path that another user linked elsewhere: the
// writer makes nothing in, and sweeps nothing from, the linked directory.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>

#include "dir_entries.h"
#include "file_bytes.h"
#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

constexpr const char *kName = PWD_POLICY_ENV_STRONG;
constexpr const char *kBase = "pwd_policy_strong_env";

pid_t dead_pid() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// Makes the link at path to target in a child that has taken user's ids, as
// that user would. True when the child made it.
bool link_as(const struct passwd &user, const std::string &target, const std::string &path) {
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(user.pw_gid, user.pw_gid, user.pw_gid) != 0 ||
            ::setresuid(user.pw_uid, user.pw_uid, user.pw_uid) != 0)
            ::_exit(2);
        ::_exit(::symlink(target.c_str(), path.c_str()) == 0 ? 0 : 3);
    }
    int status = 0;
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class EnvWriterLinkTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        nobody_ = ::getpwnam("nobody");
        if (::geteuid() != 0 || nobody_ == nullptr)
            GTEST_SKIP() << "needs root and a user nobody whose ids a child takes";
        ASSERT_EQ(::chmod(tmpdir().c_str(), 0755), 0);
        // Root's directory, with what a dead writer left and a file of its own.
        ASSERT_EQ(::mkdir(linked().c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((linked() + "/pwd_policy").c_str(), 0755), 0);
        stale_ = std::string(kBase) + "." + std::to_string(dead_pid()) + ".0";
        for (const std::string &name : {stale_, std::string("keep")})
            ASSERT_EQ(::close(::open((linked_settings() + "/" + name).c_str(),
                                     O_CREAT | O_WRONLY | O_CLOEXEC, 0600)),
                      0);
        before_ = entries_of(linked_settings());
    }
    std::string linked() const { return tmpdir() + "/rootdir"; }
    std::string linked_settings() const { return linked() + "/pwd_policy"; }

    const struct passwd *nobody_ = nullptr;
    std::string stale_;
    std::set<std::string> before_;
};

TEST_F(EnvWriterLinkTest, ALinkThatAnotherUserMadeOnThePathIsNotFollowed) {
    struct Case {
        const char *what;
        std::string link;    // where the other user's link is
        std::string target;  // what it leads to
        mode_t parent_mode;  // of the directory the link is made in
    };
    const Case cases[] = {
        {"the settings directory, in the user's libpub", tmpdir() + "/libpub/pwd_policy",
         linked_settings(), 0755},
        {"libpub, in a shared temporary directory", tmpdir() + "/libpub", linked(), 01777},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(tmpdir() + "/libpub");
        ASSERT_EQ(::mkdir((tmpdir() + "/libpub").c_str(), 0755), 0);
        std::filesystem::remove(c.link);
        const std::string parent = c.link.substr(0, c.link.rfind('/'));
        ASSERT_EQ(::chmod(parent.c_str(), c.parent_mode), 0);
        if (parent != tmpdir()) {
            ASSERT_EQ(::chown(parent.c_str(), nobody_->pw_uid, nobody_->pw_gid), 0);
        }
        ASSERT_TRUE(link_as(*nobody_, c.target, c.link));

        errno = 0;
        pwd_policy_set_env_info(kName, 1);
        EXPECT_EQ(errno, ELOOP) << "the failed write says why";
        EXPECT_EQ(entries_of(linked_settings()), before_) << "nothing made, nothing swept";
        struct stat info {};
        ASSERT_EQ(::lstat(c.link.c_str(), &info), 0);
        EXPECT_TRUE(S_ISLNK(info.st_mode)) << "the link stays as it was";

        // The same link made by root is root's own choice: followed, the
        // setting written there and the dead writer's file swept. So the
        // check above would see a write that followed the link.
        ASSERT_EQ(::unlink(c.link.c_str()), 0);
        ASSERT_EQ(::symlink(c.target.c_str(), c.link.c_str()), 0);
        errno = 0;
        pwd_policy_set_env_info(kName, 1);
        EXPECT_EQ(entries_of(linked_settings()), (std::set<std::string>{kBase, "keep"}));
        EXPECT_EQ(file_bytes(linked_settings() + "/" + kBase).substr(0, 2), std::string("1\0", 2));
        ASSERT_EQ(::unlink((linked_settings() + "/" + kBase).c_str()), 0);
        ASSERT_EQ(::close(::open((linked_settings() + "/" + stale_).c_str(),
                                 O_CREAT | O_WRONLY | O_CLOEXEC, 0600)),
                  0);
        ASSERT_EQ(::unlink(c.link.c_str()), 0);
        ASSERT_EQ(::chmod(parent.c_str(), 0755), 0);
    }
}

}  // namespace
}  // namespace pwd_policy_test
