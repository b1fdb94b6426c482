// SPDX-License-Identifier: Apache-2.0
// The reader takes the size from its one read and asks the descriptor only
// after a full read, and parses the writer's own form without strtoll. Its
// results must be those of a reader that asks for the size first, reads
// exactly that many bytes and parses them with strtoll, for every regular
// file, the device files that report size 0, and a directory.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "settings_fixture.h"

namespace pwd_policy_test {
namespace {

using EnvFileSizeRuleTest = SettingsTest;

constexpr const char *kName = PWD_POLICY_ENV_PWD_MIN_SIZE;

// The size-first reader: open, size query, refuse 22 bytes or more, read that
// many bytes, parse by the strtol rules; a number outside 32 bits is unusable.
int size_first_read(const std::string &path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size >= 22 || info.st_size < 0) {
        ::close(fd);
        return -1;
    }
    char content[22] = {};
    const ssize_t got = ::read(fd, content, static_cast<size_t>(info.st_size));
    ::close(fd);
    if (got < 0) return -1;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(content, &end, 10);
    if (end == content) return 0;
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX) return -1;
    return static_cast<int>(value);
}

// Regular files of every size the reader accepts, then sizes it refuses.
TEST_F(EnvFileSizeRuleTest, RegularFilesOfEverySizeReadAsWithTheSizeFirst) {
    struct Case {
        std::string content;
        int expected;
    };
    std::vector<Case> cases;
    for (size_t size = 0; size <= 21; ++size) {
        // A value that fills the file, a short value padded like the writer's,
        // and white space only.
        std::string digits;
        for (size_t i = 0; i < size; ++i) digits += static_cast<char>('1' + i % 9);
        const long long value = size == 0 ? 0 : size <= 10 ? std::stoll(digits) : -1;
        cases.push_back({digits, value <= INT_MAX ? static_cast<int>(value) : -1});
        if (size >= 1) {
            std::string padded = "7";
            padded.resize(size, '\0');
            cases.push_back({padded, 7});
            cases.push_back({std::string(size - 1, ' ') + "-", 0});
        }
    }
    for (size_t size : {22u, 23u, 40u, 4096u}) {
        std::string padded = "7";
        padded.resize(size, '\0');
        cases.push_back({padded, -1});
        cases.push_back({std::string(size, '5'), -1});
    }

    for (const Case &c : cases) {
        write_raw(kName, c.content);
        const std::string what =
            "file of " + std::to_string(c.content.size()) + " bytes: " + c.content;
        EXPECT_EQ(pwd_policy_get_env_info(kName), c.expected) << what;
        EXPECT_EQ(pwd_policy_get_env_info(kName), size_first_read(env_path(kName))) << what;
    }
}

// Devices give bytes (or none) while reporting size 0: they read as empty.
// /proc/self/stat reports size 0 too but starts with the process id, which
// must not be taken for a value.
TEST_F(EnvFileSizeRuleTest, DeviceFilesBehindLinksReadAsEmpty) {
    for (const char *device : {"/dev/null", "/dev/zero", "/dev/full", "/proc/self/stat"}) {
        if (!std::filesystem::exists(device)) continue;
        remove_setting(kName);
        std::filesystem::create_symlink(device, env_path(kName));
        EXPECT_EQ(pwd_policy_get_env_info(kName), 0) << device;
        EXPECT_EQ(pwd_policy_get_env_info(kName), size_first_read(env_path(kName))) << device;
        EXPECT_EQ(pwd_policy_get_pwd_min_size(), 0) << device;
    }
}

// The writer's form is read without strtoll; every text near that form must
// still read as strtoll reads it.
TEST_F(EnvFileSizeRuleTest, NumbersReadAsStrtollReadsThem) {
    const std::string cases[] = {
        "0",
        "-0",
        "8",
        "0008",
        "-0008",
        "2147483647",
        "-2147483648",
        "2147483648",
        "-2147483649",
        "02147483647",
        "12345678901",
        "-12345678901",
        "000000000007",
        "00000000002147483647",
        "99999999999999999999",
        "-",
        "--5",
        "-+5",
        "+5",
        " 5",
        "\t-5",
        "5-",
        "-x",
        "9\n",
        "1 2",
        std::string("4\0"
                    "2",
                    3),
        "\xb9",
        "-\xb9",
    };
    for (const std::string &content : cases) {
        write_raw(kName, content);
        EXPECT_EQ(pwd_policy_get_env_info(kName), size_first_read(env_path(kName)))
            << "content \"" << content << '"';
    }
    write_raw(kName, "-2147483648");
    EXPECT_EQ(pwd_policy_get_env_info(kName), INT_MIN);
    write_raw(kName, "0008");
    EXPECT_EQ(pwd_policy_get_env_info(kName), 8);
    write_raw(kName, "000000000007");
    EXPECT_EQ(pwd_policy_get_env_info(kName), 7);
}

TEST_F(EnvFileSizeRuleTest, DirectoryIsUnusableEitherWay) {
    std::filesystem::create_directories(env_path(kName));
    EXPECT_EQ(pwd_policy_get_env_info(kName), -1);
    EXPECT_EQ(size_first_read(env_path(kName)), -1);
    // A populated directory reports a size of its own; still unusable.
    std::filesystem::create_directories(env_path(kName) + "/sub");
    EXPECT_EQ(pwd_policy_get_env_info(kName), -1);
    EXPECT_EQ(size_first_read(env_path(kName)), -1);
}

}  // namespace
}  // namespace pwd_policy_test
