// SPDX-License-Identifier: Apache-2.0
// The env files under faults: permissions, a directory in place of a file, a
// file replaced while readers are at it.
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using EnvFileFaultsTest = SettingsTest;

// What a child that dropped to another user saw.
struct UnprivilegedView {
    int dropped;          // 0 when the child could not change its user
    int readable_raw;     // a 0644 file
    int unreadable_raw;   // a 0000 file
    int unreadable_flag;  // its flag getter
    int closed_dir_raw;   // a file in a directory the user cannot search
    int write_warned;     // the open warning with EACCES was logged
};

// Runs in a forked child: drop to the unprivileged user, read and write, and
// report through the pipe. Never returns.
[[noreturn]] void report_as(uid_t uid, gid_t gid, int out_fd, const std::string &min_size_path) {
    UnprivilegedView view{};
    if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0 &&
        ::geteuid() == uid) {
        view.dropped = 1;
        view.readable_raw = pwd_policy_get_env_info(PWD_POLICY_ENV_DEBUG_API);
        view.unreadable_raw = pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG);
        view.unreadable_flag = pwd_policy_get_strong_enable_flag();
        view.closed_dir_raw = pwd_policy_get_env_info("/closed/pwd_policy_strong_env");
        clear_logs();
        pwd_policy_set_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE, 4);
        const std::string expected = "% Warning: failed to open env file (" + min_size_path +
                                     "), errno(" + std::to_string(EACCES) + ").\r\n";
        const auto lines = debug_lines();
        view.write_warned = lines.size() == 1 && lines[0] == expected;
    }
    const ssize_t written = ::write(out_fd, &view, sizeof view);
    ::_exit(written == static_cast<ssize_t>(sizeof view) ? 0 : 1);
}

TEST_F(EnvFileFaultsTest, UnreadableFilesReadAsUnsetForAnUnprivilegedUser) {
    // Root reads every file whatever its mode, so the check needs another user:
    // a child drops to "nobody".
    const struct passwd *nobody = ::getpwnam("nobody");
    if (nobody == nullptr) GTEST_SKIP() << "no user 'nobody' to drop privileges to";
    if (::geteuid() != 0 && ::geteuid() != nobody->pw_uid)
        GTEST_SKIP() << "cannot switch users: not running as root";

    // The user may search the settings directory and read the debug switch
    // (0644), but not the strong file (0000) nor anything below "closed".
    debug_on();
    set(PWD_POLICY_ENV_STRONG, 1);
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 9);
    ASSERT_EQ(::chmod(tmpdir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod((tmpdir() + "/libpub").c_str(), 0755), 0);
    ASSERT_EQ(::chmod(env_dir().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(env_path(PWD_POLICY_ENV_STRONG).c_str(), 0), 0);
    ASSERT_EQ(::chmod(env_path(PWD_POLICY_ENV_PWD_MIN_SIZE).c_str(), 0644), 0);
    std::filesystem::create_directories(tmpdir() + "/closed");
    { std::ofstream(tmpdir() + "/closed/pwd_policy_strong_env") << "1"; }
    ASSERT_EQ(::chmod((tmpdir() + "/closed").c_str(), 0700), 0);

    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(fds[0]);
        report_as(nobody->pw_uid, nobody->pw_gid, fds[1], env_path(PWD_POLICY_ENV_PWD_MIN_SIZE));
    }
    ::close(fds[1]);
    UnprivilegedView view{};
    const ssize_t got = ::read(fds[0], &view, sizeof view);
    ::close(fds[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof view));
    if (!view.dropped) GTEST_SKIP() << "the child could not change its user to 'nobody'";

    EXPECT_EQ(view.readable_raw, 1);
    EXPECT_EQ(view.unreadable_raw, -1);
    EXPECT_EQ(view.unreadable_flag, 0);
    EXPECT_EQ(view.closed_dir_raw, -1);
    EXPECT_TRUE(view.write_warned) << "no EACCES open warning from the refused write";
    // The refused write changed nothing.
    EXPECT_EQ(pwd_policy_get_pwd_min_size(), 9);
}

TEST_F(EnvFileFaultsTest, DirectoryInPlaceOfAFileIsNeitherReadNorWritten) {
    std::filesystem::create_directories(env_path(PWD_POLICY_ENV_LIFE_CYCLE));
    debug_on();
    clear_logs();
    EXPECT_EQ(pwd_policy_get_life_cycle_days(), -1);
    EXPECT_EQ(pwd_policy_get_life_cycle_days_flag(), 0);
    pwd_policy_set_env_info(PWD_POLICY_ENV_LIFE_CYCLE, 30);
    ASSERT_EQ(debug_lines().size(), 1u);
    EXPECT_EQ(debug_lines()[0], "% Warning: failed to open env file (" +
                                    env_path(PWD_POLICY_ENV_LIFE_CYCLE) + "), errno(" +
                                    std::to_string(EISDIR) + ").\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(env_path(PWD_POLICY_ENV_LIFE_CYCLE)));
    EXPECT_EQ(pwd_policy_get_life_cycle_days(), -1);
}

TEST_F(EnvFileFaultsTest, TmpdirThatIsAFileGivesUnsetResults) {
    const std::string file = tmpdir() + "/plain";
    { std::ofstream(file) << "1"; }
    ::setenv("TMPDIR", file.c_str(), 1);
    EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG), -1);
    pwd_policy_set_env_info(PWD_POLICY_ENV_STRONG, 1);
    EXPECT_EQ(pwd_policy_get_strong_enable_flag(), 0);
    EXPECT_TRUE(std::filesystem::is_regular_file(file));
}

// Readers on one thread while another replaces the file: with a rename (how
// configuration tools replace files) a reader sees the old or the new value,
// never a mix; with an in-place rewrite (O_TRUNC, then the bytes) it may also
// see the file empty or partly written, which reads as 0 or a prefix.
TEST_F(EnvFileFaultsTest, FileReplacedWhileBeingReadGivesOldOrNewValue) {
    const std::string target = env_path(PWD_POLICY_ENV_NO_REPEAT_TS);
    const std::array<std::string, 2> contents = {"7\n", "123456789"};
    const std::string staged = env_dir() + "/.staged";
    auto write_file = [](const std::string &path, const std::string &bytes) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        const bool ok =
            ::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
        ::close(fd);
        return ok;
    };
    ASSERT_TRUE(write_file(target, contents[0]));

    struct Mode {
        const char *name;
        bool rename;
        std::set<int> allowed;
    } const modes[] = {
        {"rename", true, {7, 123456789}},
        {"rewrite in place",
         false,
         {0, 7, 1, 12, 123, 1234, 12345, 123456, 1234567, 12345678, 123456789}},
    };
    for (const Mode &mode : modes) {
        std::atomic<bool> stop{false};
        std::atomic<int> replace_failures{0};
        std::thread replacer([&] {
            for (unsigned i = 0; !stop.load(); ++i) {
                const std::string &bytes = contents[i % 2];
                const bool ok = mode.rename ? write_file(staged, bytes) &&
                                                  ::rename(staged.c_str(), target.c_str()) == 0
                                            : write_file(target, bytes);
                if (!ok) ++replace_failures;
            }
        });
        std::set<int> seen;
        int unexpected = 0;
        int first_unexpected = 0;
        // At least 20000 reads, and on a busy machine more, until the
        // replacer has been seen at work (for at most 10 s).
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (int i = 0;
             i < 20000 || (seen.size() < 2 && std::chrono::steady_clock::now() < give_up); ++i) {
            const int value = pwd_policy_get_no_repeat_ts();
            seen.insert(value);
            if (mode.allowed.count(value) == 0 && unexpected++ == 0) first_unexpected = value;
        }
        stop = true;
        replacer.join();
        EXPECT_EQ(replace_failures.load(), 0) << mode.name;
        EXPECT_EQ(unexpected, 0) << mode.name << ": first unexpected value " << first_unexpected;
        EXPECT_GE(seen.size(), 2u) << mode.name << ": the replacement was never seen";
    }
}

}  // namespace
}  // namespace pwd_policy_test
