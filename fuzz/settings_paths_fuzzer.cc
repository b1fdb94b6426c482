// SPDX-License-Identifier: Apache-2.0
// Every getter and the path builder under the settings directory, an empty
// TMPDIR, a long one and none. Each env file gets a value through
// pwd_policy_set_env_info, an empty file or a hand-made content whose number
// the target knows; every getter must then give its mapping of exactly what
// was written there (the raw value read back by pwd_policy_get_env_info as
// well), and the path is the prefix (TMPDIR, or /tmp without it) followed by
// the name.
//
// The unset and empty TMPDIR modes reach /tmp/libpub and /libpub. They run
// only inside a private mount namespace made at start-up, with a tmpfs over
// /tmp/libpub (or over /tmp when it has no libpub) and over /libpub when
// that exists; a missing /libpub is never created, and there every file
// reads as missing and no write may create one. Where no namespace can be
// made (no privilege), those modes run as the plain one.
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fcntl.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "fuzz_env.h"
#include "pwd_policy.h"

using pwd_policy_fuzz::fail;

namespace {

void check(bool ok, const char *what) {
    if (!ok) fail(what);
}

enum class Mapping { kValue, kOnlyOne, kAnyPositive };

struct Getter {
    int (*get)();
    const char *env_name;
    Mapping mapping;
};

const Getter kGetters[] = {
    {pwd_policy_get_pwd_min_size, PWD_POLICY_ENV_PWD_MIN_SIZE, Mapping::kValue},
    {pwd_policy_get_life_cycle_days, PWD_POLICY_ENV_LIFE_CYCLE, Mapping::kValue},
    {pwd_policy_get_life_cycle_prompt_days, PWD_POLICY_ENV_LIFE_CYCLE_PROMPT, Mapping::kValue},
    {pwd_policy_get_no_repeat_ts, PWD_POLICY_ENV_NO_REPEAT_TS, Mapping::kValue},
    {pwd_policy_get_life_cycle_days_flag, PWD_POLICY_ENV_LIFE_CYCLE, Mapping::kAnyPositive},
    {pwd_policy_get_no_repeat_ts_flag, PWD_POLICY_ENV_NO_REPEAT_TS, Mapping::kAnyPositive},
    {pwd_policy_get_strong_enable_flag, PWD_POLICY_ENV_STRONG, Mapping::kOnlyOne},
    {pwd_policy_get_printable_character_check_flag, PWD_POLICY_ENV_PRINTABLE_CHARACTER,
     Mapping::kOnlyOne},
    {pwd_policy_get_api_debug_flag, PWD_POLICY_ENV_DEBUG_API, Mapping::kOnlyOne},
    {pwd_policy_get_msg_debug_flag, PWD_POLICY_ENV_DEBUG_MSG, Mapping::kOnlyOne},
    {pwd_policy_get_cli_debug_flag, PWD_POLICY_ENV_DEBUG_CLI, Mapping::kOnlyOne},
    {pwd_policy_get_main_debug_flag, PWD_POLICY_ENV_DEBUG_MAIN, Mapping::kOnlyOne},
    {pwd_policy_chk_is_running, PWD_POLICY_ENV_RUNNING, Mapping::kOnlyOne},
    {login_is_service_pwd_encrypt_enable, PWD_POLICY_ENV_CRYPT, Mapping::kOnlyOne},
};
constexpr size_t kGetterCount = sizeof kGetters / sizeof kGetters[0];

int mapped(Mapping mapping, int raw) {
    switch (mapping) {
        case Mapping::kValue:
            return raw >= 0 ? raw : -1;
        case Mapping::kOnlyOne:
            return raw == 1 ? 1 : 0;
        case Mapping::kAnyPositive:
            return raw > 0 ? 1 : 0;
    }
    return -2;
}

// Hand-made contents and the number each must read as: strtol's rules, no
// number is 0; 22 bytes or more, or a number outside 32 bits, is no setting
// at all (-1).
struct Content {
    const char *bytes;
    size_t size;
    int raw;
};
const Content kContents[] = {
    {"12\n", 3, 12},
    {"letters", 7, 0},
    {"", 0, 0},
    {" \t-3x", 5, -3},
    {"+5", 2, 5},
    {"0000000000000000000042", 22, -1},
    {"1\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 21, 1},
    {"-2147483648", 11, INT_MIN},
    {"2147483647", 10, INT_MAX},
    {"007", 3, 7},
    {"\n8", 2, 8},
    {"1 2", 3, 1},
    {"0x10", 4, 0},
    {"- 4", 3, 0},
    {"000000000000000000001", 21, 1},
    {"2147483648", 10, -1},
    {"-2147483649", 11, -1},
    {"99999999999999999999", 20, -1},
};
constexpr size_t kContentCount = sizeof kContents / sizeof kContents[0];
const int kValues[] = {INT_MIN, INT_MAX, -1, 0, 1, 2, 100, 30000, 1000000};
constexpr size_t kValueCount = sizeof kValues / sizeof kValues[0];

// The prefix of the paths in the current mode; null: TMPDIR unset.
const char *current_prefix() {
    return std::getenv("TMPDIR");
}
std::string full_path(const char *name) {
    const char *prefix = current_prefix();
    return std::string(prefix != nullptr ? prefix : "/tmp") + name;
}

void write_content(const char *name, const Content &content) {
    const int fd = ::open(full_path(name).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write a hand-made env file");
    if (content.size > 0 &&
        ::write(fd, content.bytes, content.size) != static_cast<ssize_t>(content.size))
        fail("short write of a hand-made env file");
    ::close(fd);
}

// The getters of the files written: the value written, mapped; the
// configured-policy answer from those values and the others' files.
void check_getters(const std::map<std::string, int> &raw) {
    for (const Getter &getter : kGetters) {
        const auto found = raw.find(getter.env_name);
        if (found == raw.end()) continue;
        const int read_back = pwd_policy_get_env_info(getter.env_name);
        if (read_back != found->second) {
            std::fprintf(stderr, "%s: read %d, written %d\n", getter.env_name, read_back,
                         found->second);
            fail("raw value differs from what was written");
        }
        check(getter.get() == mapped(getter.mapping, found->second),
              "getter differs from the value written");
    }
    const auto raw_of = [&raw](const char *name) {
        const auto found = raw.find(name);
        return found != raw.end() ? found->second : pwd_policy_get_env_info(name);
    };
    const int configured =
        raw_of(PWD_POLICY_ENV_PWD_MIN_SIZE) > 0 || raw_of(PWD_POLICY_ENV_STRONG) == 1 ||
        raw_of(PWD_POLICY_ENV_LIFE_CYCLE) > 0 || raw_of(PWD_POLICY_ENV_NO_REPEAT_TS) > 0;
    check(pwd_policy_is_config_policy() == configured, "configured policy answer");
}

void check_path(const char *name) {
    const char *tmpdir = current_prefix();
    const std::string expected =
        std::string(tmpdir != nullptr ? tmpdir : "/tmp") + (name != nullptr ? name : "");
    // Exactly the room the caller must give, and a guard byte behind it.
    std::vector<char> path(expected.size() + 2, '\x5a');
    check(pwd_policy_make_vsd_tmp_path(name, path.data()) == path.data(), "path result");
    check(std::memcmp(path.data(), expected.c_str(), expected.size() + 1) == 0, "path text");
    check(path.back() == '\x5a', "path builder wrote past the terminator");
    check(pwd_policy_make_vsd_tmp_path(name, nullptr) == nullptr, "NULL path buffer");
}

// The private mount namespace of the unset and empty TMPDIR modes.
bool private_tmp = false;   // /tmp/libpub is a private tmpfs
bool private_root = false;  // /libpub is a private tmpfs
bool root_missing = false;  // /libpub does not exist (and is never made)

bool is_directory(const char *path) {
    struct stat st {};
    return ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

void make_private_mounts() {
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    if (is_directory("/tmp/libpub")) {
        private_tmp = ::mount("tmpfs", "/tmp/libpub", "tmpfs", 0, "size=1m,mode=0755") == 0;
    } else if (::mount("tmpfs", "/tmp", "tmpfs", 0, "size=1m,mode=1777") == 0) {
        private_tmp = ::mkdir("/tmp/libpub", 0755) == 0;
    }
    if (private_tmp) private_tmp = ::mkdir("/tmp/libpub/pwd_policy", 0755) == 0;
    if (is_directory("/libpub")) {
        private_root = ::mount("tmpfs", "/libpub", "tmpfs", 0, "size=1m,mode=0755") == 0 &&
                       ::mkdir("/libpub/pwd_policy", 0755) == 0;
    } else {
        root_missing = ::access("/libpub", F_OK) != 0;
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    make_private_mounts();
    if (!private_tmp)
        std::fprintf(stderr,
                     "settings_paths: no private mount namespace; the unset-TMPDIR mode "
                     "runs as the plain one\n");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 512) return -1;
    pwd_policy_fuzz::Input input(data, size);
    const uint8_t mode_byte = input.byte();
    int mode = mode_byte & 3;
    if (mode == 3 && !private_tmp) mode = 0;
    if (mode == 1 && !private_root && !root_missing) mode = 0;
    pwd_policy_fuzz::set_diagnostics(false);
    const std::string settings_dir = std::getenv("TMPDIR");

    switch (mode) {
        case 1:
            ::setenv("TMPDIR", "", 1);
            break;
        case 2:  // longer than a path may be: every file reads as absent
            ::setenv("TMPDIR", (settings_dir + std::string(100 + mode_byte, '/')).c_str(), 1);
            break;
        case 3:
            ::unsetenv("TMPDIR");
            break;
        default:
            break;
    }
    // Where a file can be written in this mode.
    const bool writable = mode == 0 || mode == 3 || (mode == 1 && private_root);

    // Up to three env files an input, each written by the setter, made by
    // hand or left absent (a write costs a temporary file, a sync and a
    // rename: all fourteen on every input held the target to a thousand
    // inputs a second). The getters of those files are held to what was
    // written; the others' files hold what earlier inputs left.
    std::map<std::string, int> raw;
    // A write the setter reports as failed (it leaves the cause in errno)
    // promises no value: the getters are not held to one for that input.
    int failed_write = 0;
    const size_t touched = input.byte() % 4;
    for (size_t i = 0; i < touched; ++i) {
        const Getter &getter = kGetters[input.byte() % kGetterCount];
        const uint8_t choice = input.byte();
        int value = -1;
        if ((choice & 0xC0) == 0xC0 && writable) {
            const Content &content = kContents[(choice & 0x3F) % kContentCount];
            write_content(getter.env_name, content);
            value = content.raw;
        } else {
            const int written = (choice & 0xC0) == 0x80 ? kValues[(choice & 0x3F) % kValueCount]
                                                        : static_cast<int>(choice % 8) - 2;
            // The setter replaces the file whole, an oversized one too.
            errno = 0;
            pwd_policy_set_env_info(getter.env_name, written);
            if (writable && errno != 0 && failed_write == 0) failed_write = errno;
            value = writable ? written : -1;
        }
        raw[getter.env_name] = value;
    }
    // The debug switch's file, written here, is no longer what the shared
    // settings code noted.
    if (raw.count(PWD_POLICY_ENV_DEBUG_API) != 0) pwd_policy_fuzz::forget_diagnostics();
    if (mode == 1 && root_missing)
        check(::access("/libpub", F_OK) != 0, "a setting was written under a missing /libpub");
    const std::string name = input.text(200);

    if (failed_write != 0) {
        std::fprintf(stderr, "a setting write failed (errno %d): its value is not checked\n",
                     failed_write);
    } else {
        check_getters(raw);
    }
    check_path(name.c_str());
    check_path(nullptr);
    check_path(PWD_POLICY_ENV_STRONG);

    ::setenv("TMPDIR", settings_dir.c_str(), 1);
    return 0;
}
