// SPDX-License-Identifier: Apache-2.0
#include "dir_walk.h"

#include "trust_rule.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace pwd_policy::detail {
namespace {

constexpr int kMaxLinks = 40;  // as the kernel allows
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | kBaseOpenFlags;

// The path being walked, with the links followed so far spliced in.
struct Pending {
    char text[PATH_MAX];
    size_t size;
    size_t at;
};

// Replaces the component that ends at end by the contents of the link name
// in dir: the rest of the path goes after them.
int splice_link(int dir, const char *name, size_t end, Pending &path) noexcept {
    const size_t rest = path.size - end;
    char *const rest_at = path.text + sizeof path.text - rest;
    std::memmove(rest_at, path.text + end, rest);
    const size_t room = sizeof path.text - rest - 1;
    const ssize_t length = ::readlinkat(dir, name, path.text, room);
    if (length < 0) return errno;
    if (static_cast<size_t>(length) >= room) return ENAMETOOLONG;
    if (length == 0) return ENOENT;
    std::memmove(path.text + length, rest_at, rest);
    path.size = static_cast<size_t>(length) + rest;
    path.at = 0;
    return 0;
}

// The directory an absolute path starts from: its first component opened by
// its absolute name when that is a directory and not the last component
// (the same directory as "/" and then that name, and the one a user-mode
// emulator with a library prefix gives for it too, where "/" itself would
// be the prefix), else "/" itself. at is left after what was opened.
int open_top(const char *text, size_t size, size_t &at) noexcept {
    size_t begin = 0;
    while (begin < size && text[begin] == '/') ++begin;
    size_t end = begin;
    while (end < size && text[end] != '/') ++end;
    size_t next = end;
    while (next < size && text[next] == '/') ++next;
    if (end > begin && next < size && end - begin <= NAME_MAX) {
        char first[NAME_MAX + 2];
        first[0] = '/';
        std::memcpy(first + 1, text + begin, end - begin);
        first[end - begin + 1] = '\0';
        const int fd = ::open(first, kDirectoryFlags);
        if (fd >= 0) {
            at = end;
            return fd;
        }
    }
    at = 0;
    return ::open("/", kDirectoryFlags);
}

}  // namespace

bool link_is_trusted(const struct stat &link) noexcept {
    return owner_is_trusted(link.st_uid, ::geteuid());
}

int walk_below(int start, std::string_view text, bool follow_last, WalkedPath &out) noexcept {
    out.dir.reset();
    out.name[0] = '\0';
    out.kind = LastKind::kMissing;
    Pending path;
    if (text.size() >= sizeof path.text) return ENAMETOOLONG;
    std::memcpy(path.text, text.data(), text.size());
    path.size = text.size();
    path.at = 0;

    UniqueFd current(::openat(start, ".", kDirectoryFlags & ~O_NOFOLLOW));
    if (!current.valid()) return errno;
    for (int links = 0;;) {
        while (path.at < path.size && path.text[path.at] == '/') ++path.at;
        if (path.at == path.size) return EINVAL;
        size_t end = path.at;
        while (end < path.size && path.text[end] != '/') ++end;
        size_t next = end;
        while (next < path.size && path.text[next] == '/') ++next;
        const bool last = next == path.size;
        const size_t length = end - path.at;
        if (length > NAME_MAX) return ENAMETOOLONG;
        char name[NAME_MAX + 1];
        std::memcpy(name, path.text + path.at, length);
        name[length] = '\0';

        struct stat info {};
        bool is_link = false;
        if (last) {
            if (::fstatat(current.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                out.kind = errno == ENOENT ? LastKind::kMissing : LastKind::kExisting;
            } else if (!S_ISLNK(info.st_mode)) {
                out.kind = LastKind::kExisting;
            } else if (!link_is_trusted(info)) {
                out.kind = LastKind::kUntrustedLink;
            } else if (!follow_last) {
                out.kind = LastKind::kExisting;
            } else {
                is_link = true;
            }
            if (!is_link) {
                std::memcpy(out.name, name, length + 1);
                out.dir = std::move(current);
                return 0;
            }
        } else {
            const int fd = ::openat(current.get(), name, kDirectoryFlags);
            if (fd >= 0) {
                current.reset(fd);
                path.at = end;
                continue;
            }
            const int error = errno;
            if (error != ENOTDIR && error != ELOOP) return error;
            if (::fstatat(current.get(), name, &info, AT_SYMLINK_NOFOLLOW) != 0 ||
                !S_ISLNK(info.st_mode))
                return error;
            if (!link_is_trusted(info)) return ELOOP;
        }
        // A trusted link: its contents take its place in the path.
        if (++links > kMaxLinks) return ELOOP;
        if (const int error = splice_link(current.get(), name, end, path); error != 0) return error;
        if (path.text[0] == '/') {
            current.reset(open_top(path.text, path.size, path.at));
            if (!current.valid()) return errno;
        }
    }
}

int walk_path(std::string_view path, bool follow_last, WalkedPath &out) noexcept {
    if (!path.empty() && path.front() == '/') {
        if (path.size() >= PATH_MAX) return ENAMETOOLONG;
        char text[PATH_MAX];
        std::memcpy(text, path.data(), path.size());
        size_t at = 0;
        const UniqueFd top(open_top(text, path.size(), at));
        if (!top.valid()) return errno;
        return walk_below(top.get(), path.substr(at), follow_last, out);
    }
    return walk_below(AT_FDCWD, path, follow_last, out);
}

}  // namespace pwd_policy::detail
