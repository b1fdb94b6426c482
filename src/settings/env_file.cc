#include "settings/env_file.h"

#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/env_path.h"
#include "settings/unique_fd.h"

namespace pwd_policy::detail {
namespace {

// Files of this size or more are refused whatever they hold.
constexpr off_t kRefusedFileSize = kEnvContentSize + 1;

constexpr int to_int_or_unusable(long long value) noexcept {
    return value < INT_MIN || value > INT_MAX ? -1 : static_cast<int>(value);
}

constexpr bool is_ascii_digit(char c) noexcept {
    return c >= '0' && c <= '9';
}

// What the writer stores: an optional '-' and at most 11 digits, ended by any
// other byte. Read directly, with the result strtoll gives for it: no white
// space or '+' to skip, and no overflow within 11 digits. nullopt for any
// other text, which goes through strtoll itself.
std::optional<int> parse_plain_number(const char *text) noexcept {
    constexpr int kMaxPlainDigits = 11;
    const bool negative = text[0] == '-';
    const char *at = negative ? text + 1 : text;
    if (!is_ascii_digit(*at)) return std::nullopt;
    long long value = 0;
    for (int digits = 0; is_ascii_digit(*at); ++digits, ++at) {
        if (digits == kMaxPlainDigits) return std::nullopt;
        value = value * 10 + (*at - '0');
    }
    return to_int_or_unusable(negative ? -value : value);
}

// strtol rules over the bytes read: white space, a sign, digits. A number that
// does not fit 32 bits makes the file unusable rather than truncated.
int parse_env_number(const char *text) noexcept {
    if (const std::optional<int> plain = parse_plain_number(text)) return *plain;
    const int saved_errno = errno;
    errno = 0;
    char *end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    const bool overflow = errno == ERANGE;
    errno = saved_errno;
    if (end == text) return 0;
    return overflow ? -1 : to_int_or_unusable(value);
}

// The new content is written under the env file's name with the writer's
// process id and a call count appended: unique among concurrent writers.
using TempPath = std::array<char, PWD_POLICY_PATH_SIZE + 32>;
constexpr int kTempNameAttempts = 16;

bool make_temp_path(const EnvPath &path, TempPath &temp) noexcept {
    static std::atomic<unsigned> calls{0};
    const int length = std::snprintf(temp.data(), temp.size(), "%s.%ld.%u", path.data(),
                                     static_cast<long>(::getpid()), calls.fetch_add(1));
    return length > 0 && static_cast<size_t>(length) < temp.size();
}

// 0 once all bytes are written, else the error number (ENOSPC for a write
// that makes no progress).
int write_all(int fd, const char *bytes, size_t size) noexcept {
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (written == 0) return ENOSPC;
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return 0;
}

}  // namespace

int read_env_raw(const char *name) noexcept {
    if (name == nullptr) return -1;
    EnvPath path;
    if (!build_env_path(name, path)) return -1;

    UniqueFd fd(::open(path.data(), O_RDONLY | kBaseOpenFlags));
    if (!fd.valid()) return -1;

    // One read of up to the refused size does the work of the size query: a
    // regular file that gives fewer bytes is smaller than that and has been
    // read whole. Only a full read needs the size from the descriptor, to
    // refuse a long file and to keep a device that reports size 0 (such as
    // /dev/zero) reading as empty. The spare byte keeps the text terminated.
    // The writer replaces the whole file (below), so this one read never sees
    // a value half written.
    char content[kRefusedFileSize + 1] = {};
    const ssize_t got = ::read(fd.get(), content, static_cast<size_t>(kRefusedFileSize));
    if (got < 0) return -1;
    if (got == kRefusedFileSize) {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0 || info.st_size >= kRefusedFileSize || info.st_size < 0)
            return -1;
        // Only the bytes that the size accounts for belong to the value.
        std::memset(content + info.st_size, 0, sizeof content - static_cast<size_t>(info.st_size));
    }
    return parse_env_number(content);
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_get_env_info(const char *name) {
    return pwd_policy::detail::read_env_raw(name);
}

extern "C" PWD_POLICY_API void pwd_policy_set_env_info(const char *name, int value) {
    using namespace pwd_policy::detail;
    if (name == nullptr) return;

    EnvPath path;
    if (!build_env_path(name, path)) {
        PWD_POLICY_DEBUG("%% Warning: failed to create the absolute path of env file (%s)\r\n",
                         name);
        return;
    }

    char content[kEnvContentSize] = {};
    std::snprintf(content, sizeof content - 1, "%d", value);

    // The value is replaced whole: its 21 bytes go into a new file beside the
    // old one, which rename() then puts in its place. A reader opens either
    // the old file or the new one; a write into the file it reads would not be
    // ordered against its read, and it could see the head of one value with
    // the tail of another. The policy files must not be writable by other
    // users, hence 0644.
    TempPath temp;
    int fd_number = -1;
    int open_errno = 0;
    // A name can be taken by a file that an earlier process of the same pid
    // left behind when it died before its rename: the next count is tried.
    for (int attempt = 0; attempt < kTempNameAttempts && fd_number < 0; ++attempt) {
        if (!make_temp_path(path, temp)) {
            PWD_POLICY_DEBUG("%% Warning: failed to create the absolute path of env file (%s)\r\n",
                             name);
            return;
        }
        fd_number = ::open(temp.data(), O_WRONLY | O_CREAT | O_EXCL | kBaseOpenFlags, 0644);
        open_errno = fd_number < 0 ? errno : 0;
        if (open_errno != EEXIST) break;
    }
    UniqueFd fd(fd_number);
    if (!fd.valid()) {
        PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n", path.data(),
                         open_errno);
        return;
    }
    const int write_errno = write_all(fd.get(), content, sizeof content);
    const int replace_errno =
        write_errno != 0 ? write_errno : (::rename(temp.data(), path.data()) == 0 ? 0 : errno);
    if (replace_errno != 0) {
        ::unlink(temp.data());
        PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n",
                         replace_errno);
    }
}
