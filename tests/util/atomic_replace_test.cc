// SPDX-License-Identifier: Apache-2.0
// The one atomic replace: what a replace leaves, and every way it can fail
// (each system call made to fail through the seam, a file size limit, a full
// file system and a read-only one in a private mount namespace), each leaving
// the target as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <set>
#include <string>

#include "atomic_replace.h"
#include "dir_entries.h"
#include "file_bytes.h"
#include "replace_dir_fixture.h"
#include "unique_fd.h"

namespace {

using pwd_policy::detail::AtomicReplace;
using pwd_policy::detail::FileCalls;
using pwd_policy::detail::OwnerRule;
using pwd_policy::detail::ReplaceOptions;
using pwd_policy::detail::ReplaceResult;
using pwd_policy::detail::ReplaceStep;
using pwd_policy::detail::TempNames;
using pwd_policy::detail::UniqueFd;
using pwd_policy_test::entries_of;
using pwd_policy_test::file_bytes;

// Checks the atomic replace on real files and under forced failures, comparing the target's bytes,
// mode and owner and the directory listing afterwards. Tests that need an existing target place it
// with write_new, which sets the mode by fchmod so that the umask has no say. Single system calls
// are broken through an installed call table. A file size limit and a private mount would affect
// the whole process, so they are set up in a forked child that reports through its exit status.
bool write_new(const std::string &path, const std::string &text, mode_t mode) {
    const UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    return fd.valid() && pwd_policy::detail::write_all(fd.get(), text.data(), text.size()) == 0 &&
           ::fchmod(fd.get(), mode) == 0;
}

class AtomicReplaceTest : public pwd_policy_test::ReplaceDirTest {
  protected:
    std::string target() const { return dir_path_ + "/target"; }
    // Hides the inherited replace and fixes the name, so each call in these tests works on the
    // file that target() names.
    ReplaceResult replace(const std::string &text, const ReplaceOptions &options) const {
        return ReplaceDirTest::replace("target", text, options);
    }
};

TEST_F(AtomicReplaceTest, NewContentTakesTheOldFilesPlaceWhileAnOpenCopyKeepsTheOld) {
    ASSERT_TRUE(write_new(target(), "old content", 0640));
    struct stat before {};
    ASSERT_EQ(::stat(target().c_str(), &before), 0);
    // This descriptor keeps the old inode alive after the rename has taken its name away, which is
    // what the pread at the end relies on.
    const UniqueFd reader(::open(target().c_str(), O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(reader.valid());

    ReplaceOptions options;
    // The stat taken before the replace is the source of the owner and mode to carry over;
    // set_mode is left off, so the 0640 expected below can only come from here.
    options.old = &before;
    options.owner = OwnerRule::kKeep;
    const ReplaceResult result = replace("new", options);
    ASSERT_TRUE(result.ok()) << result.error;
    EXPECT_EQ(file_bytes(target()), "new");
    struct stat after {};
    ASSERT_EQ(::stat(target().c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino) << "replaced by rename, not rewritten";
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(entries_of(dir_path_), std::set<std::string>{"target"});
    // Zero-filled, so the 11 bytes that pread delivers are followed by a terminator for the string
    // comparison.
    char old[32] = {};
    EXPECT_EQ(::pread(reader.get(), old, sizeof old, 0), 11);
    EXPECT_STREQ(old, "old content");
}

TEST_F(AtomicReplaceTest, ModeAndOwnerFollowTheOptions) {
    struct Case {
        const char *what;
        mode_t umask;
        ReplaceOptions options;
        mode_t expected;
    };
    // Two ways to get a mode: create_mode passes through the umask, while mode with set_mode is
    // applied as it stands. For 0644 under umask 077 the first gives 0600 and the second 0644.
    ReplaceOptions created;
    created.create_mode = 0644;
    ReplaceOptions exact;
    exact.set_mode = true;
    exact.mode = 0644;
    const Case cases[] = {
        {"created: less the umask", 077, created, 0600},
        {"created under 022", 022, created, 0644},
        {"set exactly, whatever the umask", 077, exact, 0644},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The umask belongs to the whole process, so it is put back before the first ASSERT, which
        // could leave the test early. Later rows replace the file of the row before, but as no old
        // file is given, its mode is not taken over.
        const mode_t saved = ::umask(c.umask);
        const ReplaceResult result = replace("x", c.options);
        ::umask(saved);
        ASSERT_TRUE(result.ok());
        struct stat info {};
        ASSERT_EQ(::stat(target().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
    }
    // Only root may give a file to another user. The skip comes after the table above, so that
    // part runs for everyone.
    const struct passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
    // Filled in by hand: no such file exists, which shows that owner and mode are taken from this
    // struct and not from the target on disk.
    struct stat old {};
    old.st_uid = nobody->pw_uid;
    old.st_gid = nobody->pw_gid;
    old.st_mode = S_IFREG | 04755;
    // With root's rights both rules must give the same result; they differ only when fchown fails,
    // which a later test forces.
    for (const OwnerRule rule : {OwnerRule::kKeep, OwnerRule::kKeepIfAllowed}) {
        ReplaceOptions options;
        options.old = &old;
        options.owner = rule;
        ASSERT_TRUE(replace("x", options).ok());
        struct stat info {};
        ASSERT_EQ(::stat(target().c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, nobody->pw_uid);
        EXPECT_EQ(info.st_gid, nobody->pw_gid);
        // The owner first, then the mode: fchown would clear the set-id bit.
        EXPECT_EQ(info.st_mode & 07777, 04755u);
    }
}

// The seam: each call of the table fails in turn.
int failing_openat(int, const char *, int, mode_t) {
    errno = EACCES;
    return -1;
}
ssize_t failing_write(int, const void *, size_t) {
    errno = EIO;
    return -1;
}
// Accepts nothing and sets no errno. The replace has to turn this into ENOSPC itself, and a loop
// that simply tried again would never end.
ssize_t stalled_write(int, const void *, size_t) {
    return 0;
}
int failing_fsync(int) {
    errno = EIO;
    return -1;
}
int failing_fchown(int, uid_t, gid_t) {
    errno = EPERM;
    return -1;
}
int failing_fchmod(int, mode_t) {
    errno = EPERM;
    return -1;
}
int failing_renameat(int, const char *, int, const char *) {
    errno = EXDEV;
    return -1;
}

TEST_F(AtomicReplaceTest, EveryFailedCallLeavesTheTargetAndNoTemporary) {
    // break_call is a plain function pointer; the lambdas below capture nothing and so convert to
    // it. Each one changes a single entry of the table it is handed.
    struct Case {
        const char *what;
        void (*break_call)(FileCalls &);
        ReplaceStep step;
        int error;
    };
    const Case cases[] = {
        {"create", [](FileCalls &c) { c.openat = failing_openat; }, ReplaceStep::kCreate, EACCES},
        {"write", [](FileCalls &c) { c.write = failing_write; }, ReplaceStep::kWrite, EIO},
        {"write without progress", [](FileCalls &c) { c.write = stalled_write; },
         ReplaceStep::kWrite, ENOSPC},
        {"fsync", [](FileCalls &c) { c.fsync = failing_fsync; }, ReplaceStep::kSync, EIO},
        {"fchown", [](FileCalls &c) { c.fchown = failing_fchown; }, ReplaceStep::kOwner, EPERM},
        {"fchmod", [](FileCalls &c) { c.fchmod = failing_fchmod; }, ReplaceStep::kMode, EPERM},
        {"rename", [](FileCalls &c) { c.renameat = failing_renameat; }, ReplaceStep::kRename,
         EXDEV},
    };
    // One target serves all rounds: no round may change it, so the same "old" is expected after
    // each.
    ASSERT_TRUE(write_new(target(), "old", 0600));
    struct stat old {};
    ASSERT_EQ(::stat(target().c_str(), &old), 0);
    // Owned by someone else, so that kKeep must call fchown.
    old.st_uid = old.st_uid + 1;
    for (const TempNames names : {TempNames::kHidden, TempNames::kSuffixed, TempNames::kWriterId}) {
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.what) + " names " + std::to_string(static_cast<int>(names)));
            // A fresh copy of the real table each time, so that only this row's call is broken.
            FileCalls calls = pwd_policy::detail::real_file_calls();
            c.break_call(calls);
            pwd_policy::detail::set_file_calls(&calls);
            ReplaceOptions options;
            options.names = names;
            options.old = &old;
            options.owner = OwnerRule::kKeep;
            const ReplaceResult result = replace("new", options);
            // Put back before the checks, and before the local table goes out of scope.
            pwd_policy::detail::set_file_calls(nullptr);
            EXPECT_EQ(result.step, c.step);
            EXPECT_EQ(result.error, c.error);
            EXPECT_EQ(file_bytes(target()), "old");
            // The listing must hold the target alone, whichever naming scheme was used and however
            // far the replace got.
            EXPECT_EQ(entries_of(dir_path_), std::set<std::string>{"target"});
        }
    }
    // kKeepIfAllowed never fails on the owner: the file stays the writer's.
    FileCalls calls = pwd_policy::detail::real_file_calls();
    calls.fchown = failing_fchown;
    pwd_policy::detail::set_file_calls(&calls);
    ReplaceOptions options;
    options.old = &old;
    options.owner = OwnerRule::kKeepIfAllowed;
    // EXPECT and not ASSERT: a failed ASSERT would return with the installed table still pointing
    // at this local.
    EXPECT_TRUE(replace("new", options).ok());
    pwd_policy::detail::set_file_calls(nullptr);
    EXPECT_EQ(file_bytes(target()), "new");
}

TEST_F(AtomicReplaceTest, AnUncommittedReplaceRemovesItsTemporary) {
    ASSERT_TRUE(write_new(target(), "old", 0600));
    {
        // The inner scope ends without a commit, so the destructor is what has to remove the
        // temporary file.
        AtomicReplace replace;
        ASSERT_TRUE(replace.begin(dir_.get(), "target", ReplaceOptions{}).ok());
        ASSERT_TRUE(replace.write("partial", 7).ok());
        // The target and one temporary file. This check proves that there was something to remove,
        // without which the listing after the scope would say little.
        EXPECT_EQ(entries_of(dir_path_).size(), 2u) << "the temporary file is beside the target";
        // A search from the end that may start only at position 0 finds the prefix just when the
        // name begins with it.
        EXPECT_EQ(std::string(replace.temp_name()).rfind(".target.tmp-", 0), 0u);
    }
    EXPECT_EQ(entries_of(dir_path_), std::set<std::string>{"target"});
    EXPECT_EQ(file_bytes(target()), "old");
}

TEST_F(AtomicReplaceTest, AFileSizeLimitFailsTheWrite) {
    ASSERT_TRUE(write_new(target(), "old", 0600));
    // The limit is lowered in a child because it holds for the whole process, and an unprivileged
    // process cannot raise its hard limit again.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        // SIGXFSZ is ignored by now; its default action would kill the child before the write
        // could return EFBIG.
        const struct rlimit limit = {100, 100};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(10);
        // Twice the limit: the first write can store at most 100 bytes, and the one that goes on
        // from there fails.
        const std::string text(200, 'x');
        const ReplaceResult result = replace(text, ReplaceOptions{});
        ::_exit(result.step == ReplaceStep::kWrite && result.error == EFBIG ? 0 : 11);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Exit status 10 means that the limit could not be set, 11 that the replace reported something
    // other than EFBIG at the write.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(file_bytes(target()), "old");
    EXPECT_EQ(entries_of(dir_path_), std::set<std::string>{"target"});
}

// In a child with a private mount namespace: a small tmpfs over the test's
// directory, filled, then remounted read-only. 0 when every check held,
// else the number of the first that failed.
int full_and_read_only(const std::string &dir_path) {
    // Results 20 to 22 are set-up steps that this system may refuse, which the test turns into a
    // skip; from 23 on they are real failures.
    if (::unshare(CLONE_NEWNS) != 0) return 20;
    // A new namespace can still share mount events with the old one. Without making the tree
    // private first, the tmpfs could show up on the host as well.
    if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0) return 21;
    if (::mount("tmpfs", dir_path.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return 22;
    const std::string target = dir_path + "/target";
    if (!write_new(target, "old", 0600)) return 23;
    // Opened after the mount: a descriptor taken earlier would refer to the directory hidden
    // beneath the tmpfs.
    const UniqueFd dir(::open(dir_path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    {
        // The scope closes the filler before the remount below, which the kernel refuses while a
        // file is open for writing.
        const UniqueFd filler(
            ::open((dir_path + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        const std::string block(4096, 'f');
        // Writes whole blocks until the 64k are used up and write fails.
        while (::write(filler.get(), block.data(), block.size()) > 0) {
        }
    }
    // The temporary file itself can still be created on the full file system, so the failure is
    // expected at the write and not at the create.
    const std::string text(8192, 'n');
    ReplaceResult result =
        pwd_policy::detail::replace_file_at(dir.get(), "target", text.data(), text.size(), {});
    if (result.step != ReplaceStep::kWrite || result.error != ENOSPC) return 24;
    if (file_bytes(target) != "old") return 25;
    if (entries_of(dir_path) != std::set<std::string>{"filler", "target"}) return 26;

    if (::mount("none", dir_path.c_str(), "none", MS_REMOUNT | MS_RDONLY, nullptr) != 0) return 27;
    // The same directory descriptor stays usable across the remount. Now even creating the
    // temporary file fails, hence kCreate.
    result = pwd_policy::detail::replace_file_at(dir.get(), "target", "new", 3, {});
    if (result.step != ReplaceStep::kCreate || result.error != EROFS) return 28;
    if (file_bytes(target) != "old") return 29;
    return 0;
}

TEST_F(AtomicReplaceTest, AFullFileSystemAndAReadOnlyOneLeaveTheTarget) {
    if (::geteuid() != 0) GTEST_SKIP() << "a private mount namespace needs root";
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // Leaving by _exit keeps the child from running the rest of the test program or its exit
    // handlers.
    if (child == 0) ::_exit(full_and_read_only(dir_path_));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) >= 20 && WEXITSTATUS(status) <= 22)
        GTEST_SKIP() << "no private tmpfs here (step " << WEXITSTATUS(status) << ")";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "see full_and_read_only for the failed check";
    // The files were made on the child's tmpfs, which went away with its namespace.
    EXPECT_EQ(entries_of(dir_path_), std::set<std::string>{}) << "nothing reached the host";
}

TEST_F(AtomicReplaceTest, TheSweepTakesOnlyWhatDeadWritersLeft) {
    // Forking a child and reaping it yields a process id that belonged to a writer now gone. The
    // wait matters: until it is reaped, an exited child still holds its id.
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    const std::string dead = std::to_string(child);
    // The parent process is alive during the test, so a name with its id must count as in use.
    const std::string live = std::to_string(::getppid());
    // Each name misses a pattern by one thing: a live process id, another base name, a counter
    // that is no number, seven characters where six belong, or a character that is neither letter
    // nor digit. The target and its lock file must stay too.
    const std::set<std::string> kept = {"target",
                                        "target.lock",
                                        "target." + live + ".0",
                                        "other." + dead + ".0",
                                        "target." + dead + ".x",
                                        ".target.tmp-toolong",
                                        ".target.tmp-ab!12c",
                                        ".other.tmp-Ab12Cd"};
    // The first two carry the dead id with different counters; the last two are the hidden and the
    // suffixed form, which name no writer and go by their shape alone.
    const std::set<std::string> swept = {"target." + dead + ".0", "target." + dead + ".17",
                                         ".target.tmp-Ab12Cd", "target.Zz9yX8"};
    for (const std::string &name : kept) ASSERT_TRUE(write_new(dir_path_ + "/" + name, "", 0600));
    for (const std::string &name : swept) ASSERT_TRUE(write_new(dir_path_ + "/" + name, "", 0600));
    // The three sweeps run over the same files, so a scheme that took a name it should leave would
    // show in the one listing at the end.
    pwd_policy::detail::sweep_temporaries(dir_.get(), "target", TempNames::kWriterId);
    pwd_policy::detail::sweep_temporaries(dir_.get(), "target", TempNames::kHidden);
    pwd_policy::detail::sweep_temporaries(dir_.get(), "target", TempNames::kSuffixed);
    EXPECT_EQ(entries_of(dir_path_), kept);
}

}  // namespace
