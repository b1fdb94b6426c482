// SPDX-License-Identifier: Apache-2.0
#include "settings/env_file.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#include "pwd_policy.h"
#include "settings/debug_log.h"
#include "settings/env_path.h"
#include "unique_fd.h"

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

// Paths that symbolic links lead to may be longer than the 128 bytes of a
// setting's own path.
using LongPath = std::array<char, PATH_MAX>;

bool copy_path(std::string_view text, LongPath &out) noexcept {
    if (text.size() >= out.size()) return false;
    std::memcpy(out.data(), text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

// The directory part of a path: up to its last '/' ("/" for a file at the
// root), "." for a bare name.
std::string_view directory_of(std::string_view path) noexcept {
    const size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return ".";
    return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

std::string_view base_name_of(std::string_view path) noexcept {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// What the last component of a setting's path leads to.
enum class TargetKind {
    kExisting,       // something to open (lstat may also have failed: open tells why)
    kMissing,        // nothing there yet
    kUntrustedLink,  // a link owned by another user: replaced, never followed
};

// A link that root or this writer made is followed; one that anybody else
// made is not. Otherwise a user who may write in the directory could point a
// setting at any file and have root overwrite it.
bool link_is_trusted(const struct stat &link) noexcept {
    return link.st_uid == 0 || link.st_uid == ::geteuid();
}

// Follows the trusted links at the end of path into target. 0, or the error
// number for a chain that does not end (ELOOP) or a name too long.
int resolve_target(const char *path, LongPath &target, TargetKind &kind) noexcept {
    constexpr int kMaxLinks = 40;  // as the kernel allows
    if (!copy_path(path, target)) return ENAMETOOLONG;
    for (int links = 0; links <= kMaxLinks; ++links) {
        struct stat info {};
        if (::lstat(target.data(), &info) != 0) {
            kind = errno == ENOENT ? TargetKind::kMissing : TargetKind::kExisting;
            return 0;
        }
        if (!S_ISLNK(info.st_mode)) {
            kind = TargetKind::kExisting;
            return 0;
        }
        if (!link_is_trusted(info)) {
            kind = TargetKind::kUntrustedLink;
            return 0;
        }
        LongPath contents;
        const ssize_t length = ::readlink(target.data(), contents.data(), contents.size() - 1);
        if (length < 0) {
            kind = TargetKind::kExisting;
            return 0;
        }
        if (static_cast<size_t>(length) >= contents.size() - 1) return ENAMETOOLONG;
        const std::string_view link(contents.data(), static_cast<size_t>(length));
        if (link.empty()) return ENOENT;
        if (link[0] == '/') {
            if (!copy_path(link, target)) return ENAMETOOLONG;
            continue;
        }
        // A relative link is relative to the directory that holds it.
        const std::string_view current(target.data());
        const size_t slash = current.rfind('/');
        const size_t keep = slash == std::string_view::npos ? 0 : slash + 1;
        if (keep + link.size() >= target.size()) return ENAMETOOLONG;
        std::memcpy(target.data() + keep, link.data(), link.size());
        target[keep + link.size()] = '\0';
    }
    return ELOOP;
}

// The new content is written beside the file it replaces, under that file's
// name with the writer's process id and a call count appended: unique among
// the live writers.
using TempPath = std::array<char, PATH_MAX + 32>;
constexpr int kTempNameAttempts = 16;
std::atomic<unsigned> temp_names_drawn{0};

bool make_temp_path(std::string_view target, TempPath &temp) noexcept {
    const int length =
        std::snprintf(temp.data(), temp.size(), "%.*s.%ld.%u", static_cast<int>(target.size()),
                      target.data(), static_cast<long>(::getpid()), temp_names_drawn.fetch_add(1));
    return length > 0 && static_cast<size_t>(length) < temp.size();
}

// Reads a decimal number up to the next '.' or the end; false for anything
// else.
bool take_number(std::string_view &text, unsigned long &number) noexcept {
    size_t at = 0;
    number = 0;
    while (at < text.size() && is_ascii_digit(text[at]) && at < 10) {
        number = number * 10 + static_cast<unsigned long>(text[at] - '0');
        ++at;
    }
    if (at == 0 || (at < text.size() && text[at] != '.')) return false;
    text.remove_prefix(at < text.size() ? at + 1 : at);
    return true;
}

// A temporary name of base whose writer is gone: a process that no longer
// exists, or this process's own id with a count it has not drawn (a process
// that had this id before).
bool is_stale_temp_name(std::string_view entry, std::string_view base) noexcept {
    if (entry.size() <= base.size() + 1 || entry.substr(0, base.size()) != base ||
        entry[base.size()] != '.')
        return false;
    std::string_view rest = entry.substr(base.size() + 1);
    unsigned long pid = 0;
    unsigned long count = 0;
    if (!take_number(rest, pid) || rest.empty() || !take_number(rest, count) || !rest.empty())
        return false;
    if (pid == static_cast<unsigned long>(::getpid())) return count >= temp_names_drawn.load();
    if (pid == 0 || pid > static_cast<unsigned long>(INT_MAX)) return false;
    return ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

// Removes the temporary files that dead writers left beside target.
void sweep_stale_temps(std::string_view directory, std::string_view base) noexcept {
    LongPath dir_path;
    if (!copy_path(directory, dir_path)) return;
    const UniqueFd dir(::open(dir_path.data(), O_RDONLY | O_DIRECTORY | kBaseOpenFlags));
    if (!dir.valid()) return;
    const int saved_errno = errno;
    alignas(8) char entries[4096];
    for (;;) {
        const ssize_t got = ::getdents64(dir.get(), entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            // The kernel aligns every record to 8 bytes: step through void*,
            // as a strict-alignment target needs.
            const auto *entry =
                static_cast<const struct dirent64 *>(static_cast<const void *>(entries + at));
            if (entry->d_reclen == 0) break;
            at += entry->d_reclen;
            if (is_stale_temp_name(entry->d_name, base)) ::unlinkat(dir.get(), entry->d_name, 0);
        }
    }
    errno = saved_errno;
}

// The single write of the 21 bytes at the start of an open file, for a device
// or where no new file can be made: a short write is not reported.
void write_in_place(int fd, const char *content) noexcept {
    if (::write(fd, content, kEnvContentSize) < 0)
        PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n", errno);
}

// The new file's mode and owners: those of the file it replaces, as far as
// this process may set them. 0, or the error number of a failed chmod.
int take_over_attributes(int fd, const struct stat &old) noexcept {
    // Failing both, the file keeps the writer's owners: the write still goes ahead.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 &&
        ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
    }
    return ::fchmod(fd, old.st_mode & 0777) == 0 ? 0 : errno;
}

// A directory that does not let this writer make a file in it.
constexpr bool directory_refuses(int error) noexcept {
    return error == EACCES || error == EPERM || error == EROFS;
}

// Writes content into a new file beside target and renames it over target.
// old is the file it replaces (nullptr when there is none, or it is a link
// that is not followed); setting_fd is that file open for writing, or -1.
void replace_file(const EnvPath &path, const LongPath &target, const struct stat *old,
                  int setting_fd, const char *content) noexcept {
    const std::string_view target_view(target.data());
    sweep_stale_temps(directory_of(target_view), base_name_of(target_view));

    TempPath temp;
    int temp_fd = -1;
    int create_errno = 0;
    // A new file starts private when it takes over another file's mode, else
    // as a setting is made: 0644 less the umask.
    const mode_t create_mode = old != nullptr ? 0600 : 0644;
    for (int attempt = 0; attempt < kTempNameAttempts && temp_fd < 0; ++attempt) {
        if (!make_temp_path(target_view, temp)) {
            create_errno = ENAMETOOLONG;
            break;
        }
        temp_fd = ::open(temp.data(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kBaseOpenFlags,
                         create_mode);
        create_errno = temp_fd < 0 ? errno : 0;
        if (create_errno != EEXIST) break;
        // This process has just drawn the name: whoever made the file is gone.
        ::unlink(temp.data());
    }
    const UniqueFd temp_file(temp_fd);
    if (!temp_file.valid()) {
        if (setting_fd >= 0 && directory_refuses(create_errno)) {
            write_in_place(setting_fd, content);
        } else {
            PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n",
                             path.data(), create_errno);
        }
        return;
    }

    int error = old != nullptr ? take_over_attributes(temp_file.get(), *old) : 0;
    if (error == 0) error = write_all(temp_file.get(), content, kEnvContentSize);
    // On disk before it takes the setting's place: after a power cut the
    // setting holds the old value or the new one, never an empty file.
    if (error == 0 && ::fsync(temp_file.get()) != 0) error = errno;
    if (error == 0 && ::rename(temp.data(), target.data()) != 0) error = errno;
    if (error != 0) {
        ::unlink(temp.data());
        PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n", error);
        return;
    }
    // The rename itself is made durable with its directory; a failure here
    // leaves the new value in place and is not worth a warning.
    LongPath dir_path;
    if (copy_path(directory_of(target_view), dir_path)) {
        const UniqueFd dir(::open(dir_path.data(), O_RDONLY | O_DIRECTORY | kBaseOpenFlags));
        if (dir.valid()) (void)::fsync(dir.get());
    }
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

    // Opened first as the plain write did, without creating anything and
    // without blocking, so that a directory (EISDIR), a missing permission
    // (EACCES) or a fifo without a reader (ENXIO) gives the open warning at
    // once. A regular file is then replaced whole: a new file beside it, with
    // its mode and owners, renamed over it, so a reader in any process opens
    // the old value or the new one and never sees the head of one with the
    // tail of the other. Devices are written in place.
    LongPath target;
    TargetKind kind = TargetKind::kMissing;
    if (const int error = resolve_target(path.data(), target, kind); error != 0) {
        PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n", path.data(),
                         error);
        return;
    }
    if (kind != TargetKind::kExisting) {
        replace_file(path, target, nullptr, -1, content);
        return;
    }
    const UniqueFd setting(
        ::open(target.data(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_NOFOLLOW | kBaseOpenFlags));
    if (!setting.valid()) {
        const int open_errno = errno;
        if (open_errno == ENOENT) {
            // Removed since it was looked at: made anew.
            replace_file(path, target, nullptr, -1, content);
            return;
        }
        PWD_POLICY_DEBUG("%% Warning: failed to open env file (%s), errno(%d).\r\n", path.data(),
                         open_errno);
        return;
    }
    struct stat old {};
    if (::fstat(setting.get(), &old) != 0) {
        PWD_POLICY_DEBUG("%% Warning: failed to write env str to file, errno(%d).\r\n", errno);
        return;
    }
    if (!S_ISREG(old.st_mode)) {
        write_in_place(setting.get(), content);
        return;
    }
    replace_file(path, target, &old, setting.get(), content);
}
