// SPDX-License-Identifier: Apache-2.0
// The directory walk (links followed only when root or the effective user
// made them) and the trust rule's verdicts and words.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "dir_walk.h"
#include "trust_rule.h"

namespace {

using pwd_policy::detail::LastKind;
using pwd_policy::detail::TrustFault;
using pwd_policy::detail::TrustKind;
using pwd_policy::detail::WalkedPath;

// Walks paths through a small tree of directories, files and symbolic links below a fresh
// temporary root, and checks the error, the directory reached, the last name and its kind.
// Directories are compared by inode, because a walk ends in an open descriptor and not in a path.
// The link test changes owners and so needs root. The trust-rule test at the end touches no files:
// it fills in a struct stat by hand and compares the verdict and its wording.
class DirWalkTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const char *base = std::getenv("TMPDIR");
        std::string pattern = std::string(base != nullptr ? base : "/tmp") + "/walk-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        for (const char *dir : {"/a", "/a/b", "/other"})
            ASSERT_EQ(::mkdir((root_ + dir).c_str(), 0755), 0);
        ASSERT_EQ(::close(::open((root_ + "/a/b/file").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
        ASSERT_EQ(::close(::open((root_ + "/other/file").c_str(), O_CREAT | O_WRONLY, 0644)), 0);
    }
    // Removes the links themselves without following them; the quotes keep a path with spaces in
    // one piece.
    void TearDown() override { ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0); }
    // A link at name (below the root) to target, owned by owner.
    void link(const std::string &target, const std::string &name, uid_t owner) const {
        ASSERT_EQ(::symlink(target.c_str(), (root_ + name).c_str()), 0);
        // lchown changes the link where chown would change what it points to. A group of -1 leaves
        // the group alone.
        ASSERT_EQ(::lchown((root_ + name).c_str(), owner, static_cast<gid_t>(-1)), 0);
    }
    // The directory the walk ended in, as its inode.
    static ino_t inode_of(const WalkedPath &walked) {
        struct stat info {};
        // 0 stands for a failed fstat.
        return ::fstat(walked.dir.get(), &info) == 0 ? info.st_ino : 0;
    }
    // Uses stat, which follows links, so for a link this gives the inode of what it points to.
    ino_t inode_of(const std::string &name) const {
        struct stat info {};
        return ::stat((root_ + name).c_str(), &info) == 0 ? info.st_ino : 0;
    }

    std::string root_;
};

TEST_F(DirWalkTest, PlainPathsEndInTheirDirectory) {
    struct Case {
        const char *path;
        const char *dir;
        const char *name;
        LastKind kind;
    };
    // Repeated slashes count as one, a trailing slash is dropped so that b is the last name, and
    // ".." steps back up. A missing last name is no error: the walk succeeds and reports kMissing.
    const Case cases[] = {
        {"/a/b/file", "/a/b", "file", LastKind::kExisting},
        {"//a///b/missing", "/a/b", "missing", LastKind::kMissing},
        {"/a/b/", "/a", "b", LastKind::kExisting},
        {"/a/../other/file", "/other", "file", LastKind::kExisting},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        WalkedPath walked;
        ASSERT_EQ(pwd_policy::detail::walk_path(root_ + c.path, true, walked), 0);
        EXPECT_EQ(inode_of(walked), inode_of(c.dir));
        EXPECT_STREQ(walked.name, c.name);
        EXPECT_EQ(walked.kind, c.kind);
    }
    // The errors follow the place of the problem: a file in the middle gives ENOTDIR and a missing
    // directory in the middle ENOENT, unlike a missing last name. "/" has no last name to return,
    // and 5000 characters are more than Linux takes as a path.
    WalkedPath walked;
    EXPECT_EQ(pwd_policy::detail::walk_path(root_ + "/a/b/file/x", true, walked), ENOTDIR);
    EXPECT_EQ(pwd_policy::detail::walk_path(root_ + "/none/x", true, walked), ENOENT);
    EXPECT_EQ(pwd_policy::detail::walk_path("/", true, walked), EINVAL);
    EXPECT_EQ(pwd_policy::detail::walk_path(std::string(5000, 'a'), true, walked), ENAMETOOLONG);
}

TEST_F(DirWalkTest, OnlyLinksOfRootOrTheUserAreFollowed) {
    // Giving a link to another user takes root, and nobody serves as an owner who is neither root
    // nor the effective user.
    const struct passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
    const uid_t other = nobody->pw_uid;
    link(root_ + "/other", "/a/absolute", 0);
    // A relative target counts from the directory that holds the link, here /a, so this one leads
    // to /other.
    link("../other", "/a/relative", 0);
    link(root_ + "/other", "/a/foreign", other);
    link("b/file", "/a/last", 0);
    link("b/file", "/a/foreign-last", other);
    // Points to itself, so following it never arrives anywhere.
    link("loop", "/a/loop", 0);

    struct Case {
        const char *path;
        bool follow_last;
        int error;
        const char *dir;
        const char *name;
        LastKind kind;
    };
    // A foreign link in the middle of a path stops the walk with ELOOP. As the last name it is no
    // error: the walk stays in /a and reports kUntrustedLink, leaving the decision to the caller.
    // With follow_last off, even root's link is returned as itself.
    const Case cases[] = {
        {"/a/absolute/file", true, 0, "/other", "file", LastKind::kExisting},
        {"/a/relative/file", true, 0, "/other", "file", LastKind::kExisting},
        {"/a/foreign/file", true, ELOOP, nullptr, nullptr, LastKind::kMissing},
        {"/a/last", true, 0, "/a/b", "file", LastKind::kExisting},
        {"/a/last", false, 0, "/a", "last", LastKind::kExisting},
        {"/a/foreign-last", true, 0, "/a", "foreign-last", LastKind::kUntrustedLink},
        {"/a/loop/x", true, ELOOP, nullptr, nullptr, LastKind::kMissing},
        {"/a/loop", true, ELOOP, nullptr, nullptr, LastKind::kMissing},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.follow_last ? " following" : ""));
        WalkedPath walked;
        ASSERT_EQ(pwd_policy::detail::walk_path(root_ + c.path, c.follow_last, walked), c.error);
        // The rows that expect an error hold null for dir and name, which the checks below could
        // not take.
        if (c.error != 0) continue;
        EXPECT_EQ(inode_of(walked), inode_of(c.dir));
        EXPECT_STREQ(walked.name, c.name);
        EXPECT_EQ(walked.kind, c.kind);
    }
}

TEST_F(DirWalkTest, AWalkBelowAStartTakesLeadingSlashesAsRelative) {
    const int start = ::open((root_ + "/a").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(start, 0);
    WalkedPath walked;
    // Despite its leading slash the path is looked up below start, so it reaches /a/b and not a /b
    // at the root of the system.
    EXPECT_EQ(pwd_policy::detail::walk_below(start, "/b/file", true, walked), 0);
    ::close(start);
    // start is closed by now, so the result must hold a descriptor of its own.
    EXPECT_EQ(inode_of(walked), inode_of("/a/b"));
    EXPECT_STREQ(walked.name, "file");
}

TEST(TrustRuleTest, EachFaultHasItsVerdictAndOneWording) {
    // A fixed uid handed to the rule, so the verdicts do not depend on who runs the tests.
    constexpr uid_t kUser = 1000;
    struct Case {
        const char *what;
        mode_t mode;
        uid_t owner;
        TrustKind kind;
        TrustFault fault;
        const char *words;
    };
    // The order of the checks shows here: both links have mode 0777, yet they are refused for
    // their type and not as writable. The sticky bit does not excuse a world-writable directory.
    // The words need only occur in the message, so a row may give just a part of it.
    const Case cases[] = {
        {"root's directory", S_IFDIR | 0755, 0, TrustKind::kDirectory, TrustFault::kNone,
         "/x may be trusted"},
        {"the user's file", S_IFREG | 0600, kUser, TrustKind::kRegularFile, TrustFault::kNone,
         "/x may be trusted"},
        {"another user's", S_IFREG | 0644, 777, TrustKind::kRegularFile, TrustFault::kForeignOwner,
         "/x belongs to another user (uid 777); only root or uid 1000 may own it: chown it or "
         "choose another path"},
        {"group-writable", S_IFDIR | 0775, 0, TrustKind::kDirectory, TrustFault::kWritable,
         "/x is writable by group or others (mode 0775); run 'chmod go-w /x' or choose another "
         "path"},
        {"sticky and world-writable", S_IFDIR | 01777, 0, TrustKind::kDirectory,
         TrustFault::kWritable, "(mode 1777)"},
        {"a file for a directory", S_IFREG | 0755, 0, TrustKind::kDirectory,
         TrustFault::kNotDirectory, "/x is not a directory; remove it or choose another path"},
        {"a link for a directory", S_IFLNK | 0777, 0, TrustKind::kDirectory,
         TrustFault::kNotDirectory, "/x is not a directory"},
        {"a link for a file", S_IFLNK | 0777, 0, TrustKind::kRegularFile, TrustFault::kSymbolicLink,
         "/x is a symbolic link; replace it with the file itself"},
        {"a fifo for a file", S_IFIFO | 0600, 0, TrustKind::kRegularFile,
         TrustFault::kNotRegularFile, "/x is not a regular file; remove it or choose another path"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Only the mode and the owner are filled in, since they decide the verdict; the rest stays
        // zero.
        struct stat info {};
        info.st_mode = c.mode;
        info.st_uid = c.owner;
        const TrustFault fault = pwd_policy::detail::trust_fault(info, c.kind, kUser);
        EXPECT_EQ(fault, c.fault);
        const std::string words =
            pwd_policy::detail::trust_refusal<std::string>(fault, "/x", info, kUser);
        EXPECT_NE(words.find(c.words), std::string::npos) << words;
        // A short buffer is cut, terminated, and told the whole length.
        char small[8];
        EXPECT_EQ(
            pwd_policy::detail::describe_trust_fault(fault, "/x", info, kUser, small, sizeof small),
            words.size());
        // Eight bytes hold seven characters and the terminator: "/x is not a directory" becomes
        // "/x is n".
        EXPECT_EQ(std::string(small), words.substr(0, sizeof small - 1));
    }
}

}  // namespace
