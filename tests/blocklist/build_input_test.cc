// SPDX-License-Identifier: Apache-2.0
// What the builder refuses, and how it writes what it accepts.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <filesystem>

#include "blocklist_fixture.h"

namespace pwd_policy_blocklist_test {
namespace {

namespace bl = pwd_policy::blocklist;

using BuildInputTest = BlocklistTest;

const std::string kHash = "5BAA61E4C9B93F3F0682250B6CF8331B7EE68FD8";

TEST_F(BuildInputTest, AMalformedLineIsNamedAndNothingIsWritten) {
    struct Case {
        bl::InputFormat format;
        std::string text;
        const char *error;  // after the file name
    } const cases[] = {
        {bl::InputFormat::kLines, std::string("one\ntw\0o\n", 9), ":2: the line holds a NUL byte"},
        {bl::InputFormat::kLines, "ok\n\n" + std::string(256, 'x') + "\n",
         ":3: the line is longer than 255"},
        {bl::InputFormat::kSha1, kHash + ":3\n" + kHash.substr(1) + ":3\n",
         ":2: expected SHA1HEX:COUNT"},
        {bl::InputFormat::kSha1, kHash + "\n", ":1: expected SHA1HEX:COUNT"},
        {bl::InputFormat::kSha1, "G" + kHash.substr(1) + ":1\n", ":1: expected SHA1HEX:COUNT"},
        {bl::InputFormat::kSha1, kHash + ":\n", ":1: the count is missing"},
        {bl::InputFormat::kSha1, kHash + ":12a\n", ":1: the count is not a decimal number"},
        {bl::InputFormat::kSha1, kHash + ":-1\n", ":1: the count is not a decimal number"},
        {bl::InputFormat::kSha1, kHash + ":99999999999999999999\n", ":1: the count is too large"},
        {bl::InputFormat::kSha1, kHash + ":18446744073709551616\n", ":1: the count is too large"},
        {bl::InputFormat::kSha1, kHash + " :1\n", ":1: expected SHA1HEX:COUNT"},
    };
    write_file(path("out.pwbl"), "the old file");
    for (const Case &c : cases) {
        write_file(path("in.txt"), c.text);
        bl::BuildOptions options;
        options.format = c.format;
        bl::BuildSummary summary;
        std::string error;
        EXPECT_FALSE(bl::build_list({path("in.txt")}, path("out.pwbl"), options, summary, error))
            << "row " << (&c - cases);
        EXPECT_EQ(error.rfind(path("in.txt") + c.error, 0), 0u)
            << "row " << (&c - cases) << ": " << error;
        EXPECT_EQ(read_file(path("out.pwbl")), "the old file") << "row " << (&c - cases);

        // The one line is the bad one: what is left is a list of no entry.
        options.skip_bad = true;
        options.allow_empty = true;
        EXPECT_TRUE(bl::build_list({path("in.txt")}, path("skipped.pwbl"), options, summary, error))
            << "row " << (&c - cases) << ": " << error;
        EXPECT_EQ(summary.bad_lines, 1u) << "row " << (&c - cases);
        EXPECT_EQ(summary.first_bad.rfind(path("in.txt") + c.error, 0), 0u) << summary.first_bad;
    }
    // Nothing but the two files: no temporary file or run was left behind.
    size_t files = 0;
    for (const auto &entry : std::filesystem::directory_iterator(path("")))
        files += entry.path().filename() != "in.txt" ? 1u : 0u;
    EXPECT_EQ(files, 2u);
}

// A count is any number of 64 bits, above the signed range too, and meets
// the largest --min-count the tool takes.
TEST_F(BuildInputTest, CountsUpToTheLargestOf64BitsAreTaken) {
    for (const char *count : {"2147483647", "9223372036854775807", "9223372036854775808",
                              "18446744073709551615", "00000000000000000001"}) {
        write_file(path("in.txt"), kHash + ":" + count + "\n");
        bl::BuildOptions options;
        options.format = bl::InputFormat::kSha1;
        options.min_count = count[0] == '0' ? 1 : INT32_MAX;
        bl::BuildSummary summary;
        std::string error;
        ASSERT_TRUE(bl::build_list({path("in.txt")}, path("out.pwbl"), options, summary, error))
            << count << ": " << error;
        EXPECT_EQ(summary.entries, 1u) << count;
        EXPECT_EQ(summary.below_min_count, 0u) << count;
        EXPECT_EQ(OpenList(path("out.pwbl")).contains("password"), 1) << count;
    }
}

// A file whose size says nothing of its content (a /proc file says 0): its
// buffer starts small and grows for a line that outgrows it, so that every
// line is read and a long one meets the word limit, not the buffer's.
TEST_F(BuildInputTest, AFileLargerThanItsSizeSaysIsReadWhole) {
    std::string words;
    for (int i = 0; i < 1500; ++i) words += "word" + std::to_string(i) + "\n";
    struct Case {
        std::string environment;  // the child's one variable: its environ file
        uint64_t entries;         // "W=" is listed as given and folded
        uint64_t bad_lines;       // the NUL that ends the file, and a long line
    } const cases[] = {
        {"W=\n" + words, 1502, 1},
        {"W=" + std::string(5000, 'a') + "\nafter\n", 1, 2},
    };
    for (const Case &c : cases) {
        // A child that only waits, with this environment; stopped by its pid.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            char *const argv[] = {const_cast<char *>("sleep"), const_cast<char *>("30"), nullptr};
            char *const envp[] = {const_cast<char *>(c.environment.c_str()), nullptr};
            ::execve("/bin/sleep", argv, envp);
            ::_exit(127);
        }
        const std::string environ_file = "/proc/" + std::to_string(child) + "/environ";
        // Until the exec is done the file shows the parent's environment.
        std::string seen;
        for (int tries = 0; tries < 500 && seen.rfind("W=", 0) != 0; ++tries) {
            ::usleep(10000);
            seen = read_file(environ_file);
        }
        struct stat info {};
        ASSERT_EQ(::stat(environ_file.c_str(), &info), 0);
        EXPECT_EQ(info.st_size, 0);
        EXPECT_GT(seen.size(), 4096u);
        bl::BuildOptions options;
        options.skip_bad = true;
        bl::BuildSummary summary;
        std::string error;
        const bool built =
            bl::build_list({environ_file}, path("proc.pwbl"), options, summary, error);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        ASSERT_TRUE(built) << error;
        EXPECT_EQ(summary.entries, c.entries) << "row " << (&c - cases);
        EXPECT_EQ(summary.bad_lines, c.bad_lines) << "row " << (&c - cases);
        const OpenList list(path("proc.pwbl"));
        if (c.entries > 1) {
            EXPECT_EQ(list.contains("word0") + list.contains("word777") + list.contains("word1499"),
                      3);
        } else {
            EXPECT_EQ(list.contains("after"), 1);
            EXPECT_NE(summary.first_bad.find(":1: the line is longer than 255"), std::string::npos)
                << summary.first_bad;
        }
    }
}

TEST_F(BuildInputTest, OutputIsMode0644WhateverTheUmaskAndReplacesTheOldFile) {
    write_file(path("out.pwbl"), "old");
    ::chmod(path("out.pwbl").c_str(), 0600);
    const mode_t saved = ::umask(077);
    build({write_lines("in", {"a", "b"})}, path("out.pwbl"));
    ::umask(saved);
    struct stat info {};
    ASSERT_EQ(::stat(path("out.pwbl").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0644u);
    EXPECT_EQ(info.st_size, 32 + 2 * 8);
}

TEST_F(BuildInputTest, SeveralInputsMakeOneList) {
    build({write_lines("a", {"alpha", "shared"}), write_lines("b", {"shared", "beta"})},
          path("both.pwbl"));
    const OpenList list(path("both.pwbl"));
    ASSERT_EQ(list.result(), 0);
    EXPECT_EQ(pwd_blocklist_size(list.get()), 3u);
    EXPECT_EQ(list.contains("alpha") + list.contains("beta") + list.contains("shared"), 3);

    bl::BuildSummary summary;
    std::string error;
    EXPECT_FALSE(bl::build_list({path("a"), path("missing")}, path("x.pwbl"), {}, summary, error));
    EXPECT_NE(error.find("cannot open " + path("missing")), std::string::npos) << error;
    EXPECT_FALSE(std::filesystem::exists(path("x.pwbl")));
}

TEST(MemorySizeTest, SuffixesAndLimits) {
    EXPECT_EQ(bl::parse_memory_size("64M"), std::size_t{64} << 20);
    EXPECT_EQ(bl::parse_memory_size("16k"), std::size_t{16} << 10);
    EXPECT_EQ(bl::parse_memory_size("1G"), std::size_t{1} << 30);
    EXPECT_EQ(bl::parse_memory_size("1048576"), std::size_t{1} << 20);
    for (const char *bad : {"", "M", "15K", "1T", "-1M", "1.5G", "64 M", "99999999999999999999G"})
        EXPECT_FALSE(bl::parse_memory_size(bad).has_value()) << bad;
}

}  // namespace
}  // namespace pwd_policy_blocklist_test
