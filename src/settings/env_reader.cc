// SPDX-License-Identifier: Apache-2.0
// The reader of the env files: one open and one positional read per value.
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "parse_decimal.h"
#include "pwd_policy.h"
#include "settings/env_file.h"
#include "settings/env_path.h"
#include "unique_fd.h"

namespace pwd_policy::detail {
namespace {

// Files of this size or more are refused whatever they hold.
constexpr off_t kRefusedFileSize = kEnvContentSize + 1;

constexpr int to_int_or_unusable(int64_t value) noexcept {
    return value < INT_MIN || value > INT_MAX ? -1 : static_cast<int>(value);
}

// What the writer stores: an optional '-' and at most 11 digits, ended by any
// other byte. Read directly, with the result strtoll gives for it: no white
// space or '+' to skip, and no overflow within 11 digits. nullopt for any
// other text, which goes through strtoll itself.
std::optional<int> parse_plain_number(const char *text) noexcept {
    constexpr size_t kMaxPlainDigits = 11;
    constexpr int64_t kMaxPlain = 99999999999;
    const size_t sign = text[0] == '-' ? 1 : 0;
    size_t end = sign;
    while (text[end] >= '0' && text[end] <= '9' && end - sign <= kMaxPlainDigits) ++end;
    if (end == sign || end - sign > kMaxPlainDigits) return std::nullopt;
    const std::optional<int64_t> value =
        parse_decimal(std::string_view(text, end), -kMaxPlain, kMaxPlain);
    if (!value) return std::nullopt;
    return to_int_or_unusable(*value);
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

}  // namespace

int read_env_raw(const char *name) noexcept {
    if (name == nullptr) return -1;
    EnvPath path;
    if (!build_env_path(name, path)) return -1;

    // Never blocks: a fifo opens without a writer, a terminal does not become
    // the controlling one.
    UniqueFd fd(::open(path.data(), O_RDONLY | O_NONBLOCK | O_NOCTTY | kBaseOpenFlags));
    if (!fd.valid()) return -1;

    // One positional read of up to the refused size does the work of the size
    // query: a regular file that gives fewer bytes is smaller than that and
    // has been read whole. Streams (a fifo, a pipe, a terminal) refuse a
    // positional read, so nothing is taken from them. Only a full or failed
    // read needs the file's type and size from the descriptor: to refuse a
    // long file, and to read anything that is not a regular file as its size
    // 0 gives it (such as /dev/zero). The spare byte keeps the text terminated.
    // The writer replaces the whole file, so this one read never sees a value
    // half written.
    char content[kRefusedFileSize + 1] = {};
    const ssize_t got = ::pread(fd.get(), content, static_cast<size_t>(kRefusedFileSize), 0);
    if (got < 0 || got == kRefusedFileSize) {
        struct stat info {};
        if (::fstat(fd.get(), &info) != 0) return -1;
        if (S_ISDIR(info.st_mode)) return -1;
        if (!S_ISREG(info.st_mode)) return 0;
        if (got < 0 || info.st_size >= kRefusedFileSize || info.st_size < 0) return -1;
        // Only the bytes that the size accounts for belong to the value.
        std::memset(content + info.st_size, 0, sizeof content - static_cast<size_t>(info.st_size));
    }
    return parse_env_number(content);
}

}  // namespace pwd_policy::detail

extern "C" PWD_POLICY_API int pwd_policy_get_env_info(const char *name) {
    return pwd_policy::detail::read_env_raw(name);
}
