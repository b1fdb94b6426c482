// SPDX-License-Identifier: Apache-2.0
// File descriptors: closed on every path out of their scope, never inherited
// by a program the process executes, and written in full or not at all.
#ifndef PWD_POLICY_UTIL_UNIQUE_FD_H
#define PWD_POLICY_UTIL_UNIQUE_FD_H

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

namespace pwd_policy::detail {

// ORed into every open(): a descriptor never leaks into a program that the
// host process executes.
inline constexpr int kBaseOpenFlags = O_CLOEXEC;

class UniqueFd {
  public:
    UniqueFd() noexcept = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(UniqueFd &&other) noexcept : fd_(other.release()) {}
    UniqueFd &operator=(UniqueFd &&other) noexcept {
        if (this != &other) reset(other.release());
        return *this;
    }
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() { reset(); }

    bool valid() const noexcept { return fd_ >= 0; }
    int get() const noexcept { return fd_; }
    // Gives up ownership: the caller closes the descriptor.
    int release() noexcept {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held so far and takes fd.
    void reset(int fd = -1) noexcept {
        if (fd_ >= 0) (void)::close(fd_);
        fd_ = fd;
    }
    // Closes now and reports it: 0, or the error number of close (a write
    // error that only close reports, on some file systems).
    int close() noexcept {
        const int fd = release();
        if (fd < 0) return 0;
        return ::close(fd) == 0 ? 0 : errno;
    }

  private:
    int fd_ = -1;
};

// Writes all size bytes, retrying after signals and short writes. 0 once
// they are written, else the error number (ENOSPC for a write that makes no
// progress).
inline int write_all(int fd, const void *data, size_t size) noexcept {
    const char *bytes = static_cast<const char *>(data);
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

}  // namespace pwd_policy::detail

#endif
