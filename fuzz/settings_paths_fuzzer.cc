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
#include <string_view>

#include "fuzz_buffer.h"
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

void write_content(const char *name, const Content &content) {
    const char *prefix = current_prefix();
    char path[PATH_MAX];
    if (std::snprintf(path, sizeof path, "%s%s", prefix != nullptr ? prefix : "/tmp", name) >=
        static_cast<int>(sizeof path))
        fail("hand-made env file path too long");
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) fail("cannot write a hand-made env file");
    if (content.size > 0 &&
        ::write(fd, content.bytes, content.size) != static_cast<ssize_t>(content.size))
        fail("short write of a hand-made env file");
    ::close(fd);
}

// An env file by the index of its first getter in kGetters (two getters
// read each of the life cycle's and the history depth's files).
size_t file_of[kGetterCount];

// The four files the configured-policy answer reads.
const char *const kPolicyFiles[] = {PWD_POLICY_ENV_PWD_MIN_SIZE, PWD_POLICY_ENV_STRONG,
                                    PWD_POLICY_ENV_LIFE_CYCLE, PWD_POLICY_ENV_NO_REPEAT_TS};
constexpr size_t kPolicyFileCount = sizeof kPolicyFiles / sizeof kPolicyFiles[0];
size_t policy_file_index[kPolicyFileCount];  // by file index

// What those four files hold in each mode's place, as far as the run knows.
// Every place starts without them (the settings directory and the private
// tmpfs mounts are made for the run), the long TMPDIR and a missing /libpub
// read -1 whatever is written, and a file that a failed write was aimed at
// is unknown until it is written again: the answer is then held to what the
// library reads back from it.
struct KnownRaw {
    bool known = true;
    int raw = -1;
};
constexpr int kModeCount = 4;
KnownRaw policy_files[kModeCount][kPolicyFileCount];

void note_policy_file(int mode, size_t file, bool known, int raw) {
    for (size_t i = 0; i < kPolicyFileCount; ++i)
        if (policy_file_index[i] == file) policy_files[mode][i] = {known, raw};
}

// The files one input wrote (by file index) and the raw value each must read
// as: the last write of each.
struct Written {
    size_t file;
    int raw;
    bool known;  // false: the setter reported the write as failed
};
constexpr size_t kMostWritten = 3;

// The getters of the files written: the value written, mapped; the
// configured-policy answer from those values and the others' files.
void check_getters(const Written *written, size_t count, int mode) {
    for (size_t i = 0; i < count; ++i) {
        const Written &file = written[i];
        const char *env_name = kGetters[file.file].env_name;
        const int read_back = pwd_policy_get_env_info(env_name);
        if (read_back != file.raw) {
            std::fprintf(stderr, "%s: read %d, written %d\n", env_name, read_back, file.raw);
            fail("raw value differs from what was written");
        }
        // Every getter of the file.
        for (size_t g = file.file; g < kGetterCount; ++g)
            if (file_of[g] == file.file)
                check(kGetters[g].get() == mapped(kGetters[g].mapping, file.raw),
                      "getter differs from the value written");
    }
    int raw[kPolicyFileCount];
    for (size_t i = 0; i < kPolicyFileCount; ++i) {
        const KnownRaw &file = policy_files[mode][i];
        raw[i] = file.known ? file.raw : pwd_policy_get_env_info(kPolicyFiles[i]);
    }
    const int configured = raw[0] > 0 || raw[1] == 1 || raw[2] > 0 || raw[3] > 0;
    check(pwd_policy_is_config_policy() == configured, "configured policy answer");
}

void check_path(const char *name) {
    const char *tmpdir = current_prefix();
    const std::string_view prefix = tmpdir != nullptr ? tmpdir : "/tmp";
    const std::string_view tail = name != nullptr ? name : "";
    const size_t expected = prefix.size() + tail.size();
    // Exactly the room the caller must give, and a guard byte behind it.
    pwd_policy_fuzz::ExactBuffer path(expected + 2);
    check(pwd_policy_make_vsd_tmp_path(name, path.data()) == path.data(), "path result");
    check(prefix.compare(0, prefix.size(), path.data(), prefix.size()) == 0 &&
              tail.compare(0, tail.size(), path.data() + prefix.size(), tail.size()) == 0 &&
              path.data()[expected] == '\0',
          "path text");
    check(static_cast<unsigned char>(path.data()[expected + 1]) ==
              pwd_policy_fuzz::ExactBuffer::kPattern,
          "path builder wrote past the terminator");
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

// The settings directory, TMPDIR as init_env set it.
const char *settings_dir = nullptr;
size_t settings_dir_size = 0;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
    pwd_policy_fuzz::init_env();
    settings_dir = ::strdup(std::getenv("TMPDIR"));
    if (settings_dir == nullptr) fail("no settings directory");
    settings_dir_size = std::strlen(settings_dir);
    for (size_t g = 0; g < kGetterCount; ++g) {
        file_of[g] = g;
        for (size_t first = 0; first < g; ++first)
            if (std::strcmp(kGetters[first].env_name, kGetters[g].env_name) == 0) {
                file_of[g] = first;
                break;
            }
    }
    for (size_t i = 0; i < kPolicyFileCount; ++i) {
        policy_file_index[i] = kGetterCount;
        for (size_t g = 0; g < kGetterCount; ++g)
            if (std::strcmp(kGetters[g].env_name, kPolicyFiles[i]) == 0) {
                policy_file_index[i] = g;
                break;
            }
        if (policy_file_index[i] == kGetterCount) fail("a policy file without a getter");
    }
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

    switch (mode) {
        case 1:
            ::setenv("TMPDIR", "", 1);
            break;
        case 2: {  // longer than a path may be: every file reads as absent
            char long_dir[PATH_MAX];
            const size_t slashes = 100 + mode_byte;
            if (settings_dir_size + slashes >= sizeof long_dir) fail("settings directory too long");
            std::memcpy(long_dir, settings_dir, settings_dir_size);
            std::memset(long_dir + settings_dir_size, '/', slashes);
            long_dir[settings_dir_size + slashes] = '\0';
            ::setenv("TMPDIR", long_dir, 1);
            break;
        }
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
    Written written[kMostWritten];
    size_t written_count = 0;
    // A write the setter reports as failed (it leaves the cause in errno)
    // promises no value: the getters are not held to one for that input.
    int failed_write = 0;
    const size_t touched = input.byte() % 4;
    for (size_t i = 0; i < touched; ++i) {
        const size_t g = input.byte() % kGetterCount;
        const Getter &getter = kGetters[g];
        const uint8_t choice = input.byte();
        int value = -1;
        bool known = true;
        if ((choice & 0xC0) == 0xC0 && writable) {
            const Content &content = kContents[(choice & 0x3F) % kContentCount];
            write_content(getter.env_name, content);
            value = content.raw;
        } else {
            const int value_written = (choice & 0xC0) == 0x80
                                          ? kValues[(choice & 0x3F) % kValueCount]
                                          : static_cast<int>(choice % 8) - 2;
            // The setter replaces the file whole, an oversized one too.
            errno = 0;
            pwd_policy_set_env_info(getter.env_name, value_written);
            if (writable && errno != 0) {
                known = false;
                if (failed_write == 0) failed_write = errno;
            }
            value = writable ? value_written : -1;
        }
        note_policy_file(mode, file_of[g], known, value);
        Written *entry = written;
        while (entry != written + written_count && entry->file != file_of[g]) ++entry;
        if (entry == written + written_count) ++written_count;
        *entry = {file_of[g], value, known};
    }
    // The debug switch's file in the settings directory, written here, is no
    // longer what the shared settings code noted: the value written is,
    // unless the write failed. The other modes' places are not the
    // settings directory.
    for (size_t i = 0; i < written_count && mode == 0; ++i) {
        if (std::strcmp(kGetters[written[i].file].env_name, PWD_POLICY_ENV_DEBUG_API) != 0)
            continue;
        if (written[i].known) {
            pwd_policy_fuzz::noted_diagnostics(written[i].raw);
        } else {
            pwd_policy_fuzz::forget_diagnostics();
        }
    }
    if (mode == 1 && root_missing)
        check(::access("/libpub", F_OK) != 0, "a setting was written under a missing /libpub");
    char name[201];
    size_t name_size = 0;
    while (!input.empty() && name_size < sizeof name - 1) {
        const char c = static_cast<char>(input.byte());
        if (c == '\0' || c == '\n') break;
        name[name_size++] = c;
    }
    name[name_size] = '\0';

    if (failed_write != 0) {
        std::fprintf(stderr, "a setting write failed (errno %d): its value is not checked\n",
                     failed_write);
    } else {
        check_getters(written, written_count, mode);
    }
    check_path(name);
    check_path(nullptr);
    check_path(PWD_POLICY_ENV_STRONG);

    if (mode != 0) ::setenv("TMPDIR", settings_dir, 1);
    return 0;
}
