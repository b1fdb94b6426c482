// SPDX-License-Identifier: Apache-2.0
// settings set, show and save under the trust rule of init; the errno of a
// failed setting write (a full file system); a failed write to standard
// output.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <filesystem>
#include <string>

#include "tool_runner.h"

namespace pwd_policy_cli_test {
namespace {

using SettingsTrustCliTest = CliTest;

// A shell command's exit code and its standard output and error, together.
Outcome run_shell(const std::string &script) {
    // Standard output and error share one pipe, so the text comes back in the order it was
    // written. O_CLOEXEC closes the two original descriptors at exec, while the copies made by
    // dup2 stay open in the shell.
    int out[2];
    Outcome outcome;
    // Without a pipe the caller gets the default Outcome, whose exit code is -1.
    if (::pipe2(out, O_CLOEXEC) != 0) return outcome;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(out[1], 1);
        ::dup2(out[1], 2);
        ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char *>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    char chunk[512];
    // read returns 0 once the last writer has closed the pipe, which is why the parent's own write
    // end is closed first. Reading comes before waitpid, because a child with more output than the
    // pipe holds would block and not exit.
    for (ssize_t got; (got = ::read(out[0], chunk, sizeof chunk)) > 0;)
        outcome.out.append(chunk, static_cast<size_t>(got));
    ::close(out[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
        outcome.exit_code = WEXITSTATUS(status);
    return outcome;
}

// Each row spoils one directory, tries set, show and save, and then puts the directory back. The 9
// written beforehand is the witness that a refused set changed nothing.
TEST_F(SettingsTrustCliTest, SetShowAndSaveRefuseSettingsAnotherUserCouldChange) {
    const struct passwd *nobody = ::getpwnam("nobody");
    struct Case {
        const char *what;
        std::string dir;  // the level made untrusted
        bool foreign;     // given to nobody (else made group-writable)
        const char *why;
    };
    const Case cases[] = {
        {"a writable settings directory", env_dir(), false,
         " is writable by group or others (mode 0775)"},
        {"a writable libpub", tmpdir() + "/libpub", false,
         " is writable by group or others (mode 0775)"},
        {"another user's settings directory", env_dir(), true, " belongs to another user (uid "},
        {"another user's libpub", tmpdir() + "/libpub", true, " belongs to another user (uid "},
    };
    // init and the first set run while the directories are still trusted, so that there is
    // something to spoil and a value to compare with.
    ASSERT_EQ(run({"settings", "init"}).exit_code, 0);
    ASSERT_EQ(run({"settings", "set", "min-size", "9"}).exit_code, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Giving a directory away needs root and a known user. The row is passed over with
        // continue and not with GTEST_SKIP, so the mode rows still count for an ordinary user.
        if (c.foreign && (::geteuid() != 0 || nobody == nullptr)) continue;
        if (c.foreign) {
            ASSERT_EQ(::chown(c.dir.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
        } else {
            ASSERT_EQ(::chmod(c.dir.c_str(), 0775), 0);
        }
        // The message must begin with the spoiled directory itself. For the libpub rows this means
        // that the parent is named, although the settings lie one level below it.
        const std::string refusal = c.dir + c.why;

        const Outcome set = run({"settings", "set", "min-size", "12"});
        EXPECT_EQ(set.exit_code, 2);
        EXPECT_NE(set.err.find("pwd-policy settings set: refusing the settings: " + refusal),
                  std::string::npos)
            << set.err;
        EXPECT_NE(set.err.find("nothing was written"), std::string::npos) << set.err;
        // The length 2 keeps the NUL in the expected string; built from a plain literal it would
        // end after the 9. Had 12 been written, the two bytes would be "12".
        EXPECT_EQ(read_file(env_dir() + "/pwd_policy_pwd_min_sz").substr(0, 2),
                  std::string("9\0", 2));

        // show differs from the other two commands: it still prints the values, but exits with 1
        // and says on standard error that they are untrusted.
        const Outcome show = run({"settings", "show"});
        EXPECT_EQ(show.exit_code, 1);
        EXPECT_NE(show.out.find("min-size = 9\n"), std::string::npos) << show.out;
        EXPECT_NE(show.err.find("these values are untrusted: " + refusal), std::string::npos)
            << show.err;

        const std::string saved = tmpdir() + "/policy.conf";
        const Outcome save = run({"settings", "save", saved});
        EXPECT_EQ(save.exit_code, 2);
        EXPECT_NE(save.err.find("refusing the settings: " + refusal), std::string::npos)
            << save.err;
        // No row may create this file, so the same path serves for all rows without being removed
        // in between.
        EXPECT_FALSE(std::filesystem::exists(saved));

        if (c.foreign) {
            // Owner 0 is right here, since the foreign rows run with effective uid 0 only.
            ASSERT_EQ(::chown(c.dir.c_str(), 0, 0), 0);
        } else {
            ASSERT_EQ(::chmod(c.dir.c_str(), 0755), 0);
        }
        // A clean show proves that the refusals came from this one change, and that the next row
        // starts from a trusted state.
        EXPECT_EQ(run({"settings", "show"}).exit_code, 0) << "trusted again";
    }
    const Outcome set = run({"settings", "set", "min-size", "12"});
    EXPECT_EQ(set.exit_code, 0) << set.err;
}

// The user nobody owns libpub and places a link there that leads to a directory of root's. Root's
// set must stop at the owner of libpub and not follow the link.
TEST_F(SettingsTrustCliTest, RootSetsNothingThroughAnotherUsersLink) {
    const struct passwd *nobody = ::getpwnam("nobody");
    if (::geteuid() != 0 || nobody == nullptr) GTEST_SKIP() << "needs root and the user nobody";
    const std::string target = tmpdir() + "/rootdir";
    // mkdtemp makes the directory with mode 0700. The child needs search permission on it to reach
    // libpub after it has become nobody.
    ASSERT_EQ(::chmod(tmpdir().c_str(), 0755), 0);
    ASSERT_EQ(::mkdir(target.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tmpdir() + "/libpub").c_str(), 0755), 0);
    ASSERT_EQ(::chown((tmpdir() + "/libpub").c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    // The link has to belong to nobody, so a child gives up root and makes it, while the test
    // itself stays root to run the tool.
    const pid_t child = ::fork();
    if (child == 0) {
        // The order matters: groups first, then gid, then uid, because once the uid is no longer
        // root the process may not change its groups. Exit code 2 means that this step failed, 3
        // that the link did.
        if (::setgroups(0, nullptr) != 0 ||
            ::setresgid(nobody->pw_gid, nobody->pw_gid, nobody->pw_gid) != 0 ||
            ::setresuid(nobody->pw_uid, nobody->pw_uid, nobody->pw_uid) != 0)
            ::_exit(2);
        ::_exit(::symlink(target.c_str(), env_dir().c_str()) == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const Outcome set = run({"settings", "set", "strong", "1"});
    EXPECT_EQ(set.exit_code, 2);
    EXPECT_NE(set.err.find(tmpdir() + "/libpub belongs to another user (uid " +
                           std::to_string(nobody->pw_uid) + ")"),
              std::string::npos)
        << set.err;
    // The refusal text alone would not show that the target was left untouched, so the directory
    // is looked at as well.
    EXPECT_TRUE(std::filesystem::is_empty(target)) << "nothing made in the linked directory";
}

TEST_F(SettingsTrustCliTest, AFullFileSystemIsNamedAsTheCauseOfAFailedSet) {
    // The tool is started through sh here, which cannot start a binary of
    // another architecture.
    if (std::getenv("PWD_POLICY_EMULATOR") != nullptr)
        GTEST_SKIP() << "runs the tool through sh, not under the emulator";
    // The mount is made in a private mount namespace. It does not spread to the host and ends with
    // the script's processes, so TearDown finds a plain directory.
    if (::geteuid() != 0 || ::access("/usr/bin/unshare", X_OK) != 0)
        GTEST_SKIP() << "a private tmpfs needs root and unshare";
    const std::string tool = PWD_POLICY_TOOL_PATH;
    const std::string dir = tmpdir() + "/small";
    ASSERT_EQ(::mkdir(dir.c_str(), 0755), 0);
    // min-size holds 9; the disk then fills, and 16 cannot be written.
    const Outcome full = run_shell(
        "exec /usr/bin/unshare --mount --propagation private sh -c '"
        "mount -t tmpfs -o size=64k,mode=0755 tmpfs " +
        dir +
        " || exit 90; "
        "export TMPDIR=" +
        dir + "; " + tool + " settings init >/dev/null && " + tool +
        " settings set min-size 9 >/dev/null || exit 91; "
        "dd if=/dev/zero of=" +
        dir + "/filler bs=4096 2>/dev/null; " + tool + " settings set min-size 16; echo exit=$?'");
    // The script exits with 90 if the mount fails, which skips the test, and with 91 if init or
    // the first set fails, which leaves "exit=1" out of the output and fails it. Otherwise dd
    // writes until the 64k are used up.
    if (full.exit_code == 90) GTEST_SKIP() << "no tmpfs here: " << full.out;
    EXPECT_NE(full.out.find("pwd-policy settings set: min-size not set: cannot write " + dir +
                            "/libpub/pwd_policy/pwd_policy_pwd_min_sz: No space left on device "
                            "(errno 28); it still reads as 9"),
              std::string::npos)
        << full.out;
    // The shell's own exit code is that of the final echo, so the tool's code is read from the
    // printed text.
    EXPECT_NE(full.out.find("exit=1"), std::string::npos) << full.out;
}

TEST_F(SettingsTrustCliTest, AFailedWriteToStandardOutputIsSaidOnStandardError) {
    // The tool is started through sh here, which cannot start a binary of
    // another architecture.
    if (std::getenv("PWD_POLICY_EMULATOR") != nullptr)
        GTEST_SKIP() << "runs the tool through sh, not under the emulator";
    // Writes to /dev/full fail with ENOSPC, which gives a failing standard output without root or
    // a mount.
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    const std::string tool = PWD_POLICY_TOOL_PATH;
    for (const std::string &args : {std::string("--version"), std::string("settings show")}) {
        SCOPED_TRACE(args);
        // The redirections work from left to right: standard error goes to the pipe first, then
        // standard output to /dev/full. The other way round both would end in /dev/full and the
        // message would be lost. The echo is outside them and still reaches the pipe.
        const Outcome full = run_shell(tool + " " + args + " 2>&1 >/dev/full; echo exit=$?");
        EXPECT_NE(
            full.out.find("pwd-policy: cannot write to standard output: No space left on device\n"),
            std::string::npos)
            << full.out;
        EXPECT_NE(full.out.find("exit=2"), std::string::npos) << full.out;
    }
}

}  // namespace
}  // namespace pwd_policy_cli_test
