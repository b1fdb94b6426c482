// SPDX-License-Identifier: Apache-2.0
// The env file reader and writer, and the path rule.
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "settings_fixture.h"

#include "file_bytes.h"

namespace pwd_policy_test {
namespace {

using EnvFileTest = SettingsTest;

// Pins the stored form byte for byte, then reads each value back. For -1 the byte comparison is
// the one that counts, since the reader also answers -1 for a file it cannot use.
TEST_F(EnvFileTest, WriterStoresDecimalTextPaddedWithNulsTo21Bytes) {
    struct Case {
        int value;
        std::string text;
    } const cases[] = {
        {8, "8"}, {-1, "-1"}, {0, "0"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const Case &c : cases) {
        set(PWD_POLICY_ENV_PWD_MIN_SIZE, c.value);
        // For -1 this is the two characters followed by 19 NULs.
        std::string expected = c.text;
        expected.resize(21, '\0');
        EXPECT_EQ(read_raw(PWD_POLICY_ENV_PWD_MIN_SIZE), expected) << "value " << c.value;
        EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE), c.value);
    }
}

// Shows the three kinds of answer: text without a leading number gives 0, a number within 32 bits
// gives itself, and a number outside them gives -1. The longest contents here have 21 bytes, the
// largest size that is still read.
TEST_F(EnvFileTest, ReaderFollowsStrtolRules) {
    struct Case {
        std::string content;
        int raw;
    } const cases[] = {
        {"12\n", 12},
        {"1\n", 1},
        {"", 0},
        {"letters", 0},
        {"  -7x", -7},
        {"+5", 5},
        {std::string("3\0"
                     "9",
                     3),
         3},                         // the number ends at a NUL
        {std::string(21, '7'), -1},  // 21 digits: outside 32 bits
        {"2147483647", INT_MAX},
        {"2147483648", -1},  // unusable, not truncated
        {"-2147483649", -1},
        {"99999999999999999999", -1},  // beyond even 64 bits
        {std::string(21, ' '), 0},
    };
    for (const Case &c : cases) {
        write_raw(PWD_POLICY_ENV_LIFE_CYCLE, c.content);
        EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_LIFE_CYCLE), c.raw)
            << "content of " << c.content.size() << " bytes: " << c.content;
    }
}

// Covers 22 bytes, the first refused size, and 41. Both start with a valid "1", so the refusal
// comes from the size and not from the text.
TEST_F(EnvFileTest, FileOf22BytesOrMoreIsRefusedUntilAWriteReplacesIt) {
    write_raw(PWD_POLICY_ENV_STRONG, "1" + std::string(21, '\0'));
    EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG), -1);
    write_raw(PWD_POLICY_ENV_STRONG, "1" + std::string(40, ' '));
    EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG), -1);
    // The flag getter turns the unusable -1 into 0, so a refused file reads as switched off.
    EXPECT_EQ(pwd_policy_get_strong_enable_flag(), 0);

    // The writer replaces the whole file, so the value takes.
    set(PWD_POLICY_ENV_STRONG, 1);
    EXPECT_EQ(read_raw(PWD_POLICY_ENV_STRONG), "1" + std::string(20, '\0'));
    EXPECT_EQ(pwd_policy_get_strong_enable_flag(), 1);
}

// A long value (11 characters) is followed by a short one, so digits left over from the first
// would show in the byte comparison.
TEST_F(EnvFileTest, OverwriteReplacesTheFileAndLeavesNothingBeside) {
    set(PWD_POLICY_ENV_NO_REPEAT_TS, -2147483647);
    set(PWD_POLICY_ENV_NO_REPEAT_TS, 3);
    std::string expected = "3";
    expected.resize(21, '\0');
    EXPECT_EQ(read_raw(PWD_POLICY_ENV_NO_REPEAT_TS), expected);
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(env_dir())) {
        EXPECT_EQ(entry.path().filename(), "pwd_policy_no_repeat_ts_env");
        ++entries;
    }
    // The name check in the loop would also pass on an empty directory; the count proves that the
    // setting's own file is there.
    EXPECT_EQ(entries, 1u);
}

TEST_F(EnvFileTest, LeftoverFilesOfADeadWriterDoNotStopAWrite) {
    // A writer of this pid that died before its rename left its new files
    // behind under the first names this process would use (run alone, as
    // ctest runs each test, this process has made no write yet).
    for (int count = 0; count < 4; ++count) {
        // write_raw makes an empty file at the setting's path and the rename moves it aside. With
        // pid 4242 and count 0 the name ends in "pwd_policy_strong_env.4242.0".
        write_raw(PWD_POLICY_ENV_STRONG, "");
        std::filesystem::rename(env_path(PWD_POLICY_ENV_STRONG),
                                env_path(PWD_POLICY_ENV_STRONG) + "." + std::to_string(::getpid()) +
                                    "." + std::to_string(count));
    }
    // The value changes with each write, so a write that did not take would show as the value
    // before it. Three writes stay within the four names taken above.
    for (int value : {1, 0, 1}) {
        set(PWD_POLICY_ENV_STRONG, value);
        EXPECT_EQ(pwd_policy_get_strong_enable_flag(), value);
    }
}

TEST_F(EnvFileTest, NewFileIsNotWritableByOthers) {
    // A fixed mask keeps the expected 0644 independent of the caller's. The old mask comes back
    // before the assertions, so that a failing one cannot leave the process with the wrong mask.
    const mode_t old_mask = ::umask(022);
    set(PWD_POLICY_ENV_STRONG, 1);
    ::umask(old_mask);
    struct stat info {};
    ASSERT_EQ(::stat(env_path(PWD_POLICY_ENV_STRONG).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0644u);
}

TEST_F(EnvFileTest, MissingDirectoryGivesUnsetResultsAndCreatesNothing) {
    // The debug switch is a file in this directory too, so the gate is closed from here on and the
    // failed write below leaves no debug line.
    std::filesystem::remove_all(env_dir());
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 9);
    EXPECT_FALSE(std::filesystem::exists(env_dir()));
    EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE), -1);
    // The two getters treat a missing file differently: the minimum size passes the -1 on, the
    // flag reports 0.
    EXPECT_EQ(pwd_policy_get_pwd_min_size(), -1);
    EXPECT_EQ(pwd_policy_get_strong_enable_flag(), 0);
    EXPECT_TRUE(debug_lines().empty());
}

TEST_F(EnvFileTest, NullNameIsRefusedSilently) {
    // With the gate open, the silence below must come from the handling of the null name and not
    // from a closed gate.
    debug_on();
    clear_logs();
    EXPECT_EQ(pwd_policy_get_env_info(nullptr), -1);
    pwd_policy_set_env_info(nullptr, 1);
    EXPECT_TRUE(logs().empty());
}

TEST_F(EnvFileTest, WriterWarnsUnderTheGateWithPathAndErrno) {
    debug_on();
    clear_logs();
    const std::string missing = "/libpub/pwd_policy/missing_dir/file";
    pwd_policy_set_env_info(missing.c_str(), 4);
    ASSERT_EQ(debug_lines().size(), 1u);
    // An open failure names the full path with the TMPDIR prefix. The second warning below can
    // show only the name as it was passed in, because no full path could be built.
    EXPECT_EQ(debug_lines()[0], "% Warning: failed to open env file (" + tmpdir() + missing +
                                    "), errno(" + std::to_string(ENOENT) + ").\r\n");

    clear_logs();
    // The name alone has PWD_POLICY_PATH_SIZE + 1 characters, so it cannot fit whatever the prefix
    // is.
    const std::string long_name = "/" + std::string(PWD_POLICY_PATH_SIZE, 'n');
    pwd_policy_set_env_info(long_name.c_str(), 4);
    ASSERT_EQ(debug_lines().size(), 1u);
    EXPECT_EQ(debug_lines()[0],
              "% Warning: failed to create the absolute path of env file (" + long_name + ")\r\n");

    debug_off();
    clear_logs();
    pwd_policy_set_env_info(missing.c_str(), 4);
    EXPECT_TRUE(logs().empty());
}

TEST_F(EnvFileTest, WriteFailureIsReportedWithErrnoAndLeavesTheOldValue) {
    set(PWD_POLICY_ENV_PWD_MIN_SIZE, 8);
    debug_on();
    // A file size limit of 0 makes the write fail with EFBIG; in a child, so
    // that the limit and the ignored signal stay there.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child reports by exit status and leaves with _exit, because a failed EXPECT in it would
    // not reach the parent's results.
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        const struct rlimit no_growth = {0, 0};
        if (::setrlimit(RLIMIT_FSIZE, &no_growth) != 0) ::_exit(3);
        // The fork copied the parent's captured lines; they must go, so that exactly one line is
        // expected below.
        clear_logs();
        pwd_policy_set_env_info(PWD_POLICY_ENV_PWD_MIN_SIZE, 12);
        const std::vector<std::string> lines = debug_lines();
        const std::string expected =
            "% Warning: failed to write env str to file, errno(" + std::to_string(EFBIG) + ").\r\n";
        ::_exit(lines.size() == 1 && lines[0] == expected ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "1: wrong debug lines, 3: no file size limit";
    // Read in the parent, where no limit holds: 8 is still there, so the attempt to write 12 did
    // not touch the stored file.
    EXPECT_EQ(pwd_policy_get_pwd_min_size(), 8);
    // The failed attempt leaves no file of its own beside the setting.
    size_t entries = 0;
    for (const auto &entry : std::filesystem::directory_iterator(env_dir())) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2u);  // the min size and the debug switch
}

// An unset TMPDIR means "/tmp", while an empty one means no prefix at all. The result is the
// caller's own buffer; a null name leaves just the prefix, and a null buffer gives null.
TEST_F(EnvFileTest, PathRuleFollowsTmpdir) {
    char path[512];
    ::unsetenv("TMPDIR");
    EXPECT_STREQ(pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, path),
                 "/tmp" PWD_POLICY_ENV_STRONG);
    ::setenv("TMPDIR", "", 1);
    EXPECT_STREQ(pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, path), PWD_POLICY_ENV_STRONG);
    ::setenv("TMPDIR", "/some/where", 1);
    EXPECT_EQ(pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, path), path);
    EXPECT_STREQ(path, "/some/where" PWD_POLICY_ENV_STRONG);
    EXPECT_STREQ(pwd_policy_make_vsd_tmp_path(nullptr, path), "/some/where");
    EXPECT_EQ(pwd_policy_make_vsd_tmp_path(PWD_POLICY_ENV_STRONG, nullptr), nullptr);
}

// Without TMPDIR the settings live under /tmp itself. The test never touches
// the host's /tmp/libpub: a child process takes a private mount namespace and
// a tmpfs over /tmp, and reports what it saw by its exit status.
TEST_F(EnvFileTest, TmpdirUnsetUsesSlashTmp) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Taking a mount namespace needs privilege. Status 77 stands for "not possible here", and
        // the parent turns it into a skip instead of a failure.
        if (::unshare(CLONE_NEWNS) != 0) ::_exit(77);
        // Mounts must be made private first, down the whole tree. Where "/" is shared, the tmpfs
        // would otherwise spread to the host's namespace and cover its real /tmp.
        if (::mount("none", "/", "none", MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", "/tmp", "tmpfs", 0, "mode=1777") != 0)
            ::_exit(77);
        const std::string dir = std::string("/tmp") + PWD_POLICY_ENV_DIR;
        // The error_code form does not throw for a failed create, so the child ends with status 10
        // and no exception climbs into the test framework's copy in the child.
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        if (error) ::_exit(10);
        const std::string name = std::string(PWD_POLICY_ENV_DIR) + "/unit_test_probe";
        ::unsetenv("TMPDIR");
        pwd_policy_set_env_info(name.c_str(), 1);
        std::string expected = "1";
        expected.resize(21, '\0');
        // The bytes are checked at a path spelled out here before the getter is asked. A writer
        // and a reader that agreed on a wrong place would pass the read back alone.
        if (file_bytes("/tmp" + name) != expected) ::_exit(11);
        if (pwd_policy_get_env_info(name.c_str()) != 1) ::_exit(12);
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no private mount namespace here (needs root)";
    EXPECT_EQ(WEXITSTATUS(status), 0)
        << "10: no directory made, 11: the file under /tmp is not the one written, 12: not read "
           "back";
}

TEST_F(EnvFileTest, EmptyTmpdirBuildsThePathFromTheRoot) {
    ::setenv("TMPDIR", "", 1);
    // The settings directory does not exist at the root: nothing is read.
    EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG), -1);
    // A name that is a real absolute path is read from the root.
    const std::string file = tmpdir() + "/rooted";
    {
        // The inner block closes the stream, which flushes "42" to the file before the getter
        // opens it.
        std::ofstream out(file);
        out << "42";
    }
    EXPECT_EQ(pwd_policy_get_env_info(file.c_str()), 42);
}

TEST_F(EnvFileTest, PathsUpTo127CharactersAreUsed) {
    // Pad the prefix so that prefix + name is exactly 127, then 128.
    const std::string name = "/libpub/pwd_policy/pwd_policy_strong_env";
    // The name has 40 characters, which leaves 87 for the prefix. The arithmetic is unsigned, so
    // tmpdir() plus "/p" must not be longer than that.
    const size_t room = 127 - name.size();
    std::string prefix = tmpdir() + "/p";
    prefix += std::string(room - prefix.size(), 'x');
    ASSERT_EQ(prefix.size() + name.size(), 127u);
    std::filesystem::create_directories(prefix + PWD_POLICY_ENV_DIR);
    ::setenv("TMPDIR", prefix.c_str(), 1);
    pwd_policy_set_env_info(name.c_str(), 1);
    EXPECT_EQ(pwd_policy_get_env_info(name.c_str()), 1);

    const std::string longer = prefix + "y";
    // The directory exists for the 128 character path as well, so the length is the only reason
    // left for the write to have no effect.
    std::filesystem::create_directories(longer + PWD_POLICY_ENV_DIR);
    ::setenv("TMPDIR", longer.c_str(), 1);
    pwd_policy_set_env_info(name.c_str(), 1);
    EXPECT_FALSE(std::filesystem::exists(longer + name));
    EXPECT_EQ(pwd_policy_get_env_info(name.c_str()), -1);
}

TEST_F(EnvFileTest, DirectoryInPlaceOfAFileReadsAsUnusable) {
    std::filesystem::create_directories(env_path(PWD_POLICY_ENV_STRONG));
    // A directory can be opened for reading, so a successful open alone must not make it count as
    // an empty file with value 0.
    EXPECT_EQ(pwd_policy_get_env_info(PWD_POLICY_ENV_STRONG), -1);
}

}  // namespace
}  // namespace pwd_policy_test
