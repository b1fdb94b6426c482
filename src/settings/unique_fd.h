// A file descriptor that is closed on every path out of its scope.
#ifndef PWD_POLICY_SETTINGS_UNIQUE_FD_H
#define PWD_POLICY_SETTINGS_UNIQUE_FD_H

#include <fcntl.h>
#include <unistd.h>

namespace pwd_policy::detail {

// ORed into every open() of the library: a descriptor never leaks into a
// program that the host process executes.
inline constexpr int kBaseOpenFlags = O_CLOEXEC;

class UniqueFd {
  public:
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    UniqueFd(const UniqueFd &) = delete;
    UniqueFd &operator=(const UniqueFd &) = delete;
    ~UniqueFd() {
        if (fd_ >= 0) ::close(fd_);
    }

    bool valid() const noexcept { return fd_ >= 0; }
    int get() const noexcept { return fd_; }

  private:
    int fd_;
};

}  // namespace pwd_policy::detail

#endif
