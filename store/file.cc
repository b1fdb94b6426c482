// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "unique_fd.h"

namespace pwd_policy::store {
namespace {

// A store of a few thousand users stays far below this; anything larger is
// not a store.
constexpr off_t kMaxStoreSize = 16 * 1024 * 1024;

std::string errno_text() {
    return std::strerror(errno);
}

std::string directory_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string base_of(const std::string &path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

using pwd_policy::detail::UniqueFd;

bool fail(StoreError &error, StoreFault fault, std::string message) {
    error.fault = fault;
    error.message = std::move(message);
    return false;
}

// Opens a file of the store (the store or its lock) and applies the trust
// rule to what was opened, not to what the name pointed at before.
bool open_trusted(const std::string &path, int flags, StoreError &error, int &fd,
                  struct stat &info) {
    fd = ::open(path.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            return fail(error, StoreFault::kUntrusted,
                        path + " is a symbolic link; replace it with the file itself");
        if (errno == ENOENT) return fail(error, StoreFault::kMissing, path + ": " + errno_text());
        return fail(error, StoreFault::kSystem, "cannot open " + path + ": " + errno_text());
    }
    std::string reason;
    if (::fstat(fd, &info) != 0) {
        error = {StoreFault::kSystem, "cannot examine " + path + ": " + errno_text()};
    } else if (reason = untrusted_reason(path, info, false); !reason.empty()) {
        error = {StoreFault::kUntrusted, reason};
    } else {
        return true;
    }
    UniqueFd(fd).reset();
    fd = -1;
    return false;
}

bool read_text(int fd, const std::string &path, const struct stat &info, SecretString &text,
               StoreError &error) {
    if (info.st_size > kMaxStoreSize)
        return fail(error, StoreFault::kDamaged, path + ": not an account store (over 16 MiB)");
    // One reservation: the text never moves while it is read.
    const size_t size = static_cast<size_t>(info.st_size);
    text.wipe();
    text.reserve(size + 1);
    text.resize(size);
    size_t done = 0;
    while (done < size) {
        const ssize_t got = ::read(fd, text.data() + done, size - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0)
            return fail(error, StoreFault::kSystem, "cannot read " + path + ": " + errno_text());
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    return true;
}

// The common write_all, its error number left in errno for the message.
bool write_all(int fd, std::string_view text) {
    const int error = pwd_policy::detail::write_all(fd, text.data(), text.size());
    if (error != 0) errno = error;
    return error == 0;
}

// Removes the temporary copies a killed saver left; called under the
// exclusive lock, so no saver is at work.
void sweep_temporaries(const std::string &path) {
    const std::string prefix = temporary_prefix(path);
    UniqueFd dir_fd(::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir_fd.valid()) return;
    DIR *dir = ::fdopendir(dir_fd.get());
    if (dir == nullptr) return;
    dir_fd.release();  // closedir closes it
    while (const dirent *entry = ::readdir(dir)) {
        const std::string_view name(entry->d_name);
        if (name.size() > prefix.size() && name.substr(0, prefix.size()) == prefix)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

}  // namespace

std::string temporary_prefix(const std::string &path) {
    return "." + base_of(path) + ".tmp-";
}

std::string untrusted_reason(const std::string &path, const struct stat &info, bool directory) {
    if (directory ? !S_ISDIR(info.st_mode) : !S_ISREG(info.st_mode))
        return path + " is not a " + (directory ? "directory" : "regular file") +
               "; remove it or choose another path";
    if (info.st_uid != 0 && info.st_uid != ::geteuid())
        return path + " belongs to another user (uid " + std::to_string(info.st_uid) +
               "); only root or uid " + std::to_string(::geteuid()) +
               " may own it: chown it or choose another path";
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return path + " is writable by " +
               ((info.st_mode & S_IWOTH) != 0 ? "others" : "its group") +
               ((info.st_mode & S_ISVTX) != 0 ? " (a shared sticky directory)" : "") +
               "; run 'chmod go-w " + path + "' or choose another path";
    return "";
}

std::optional<AccountStore> AccountStore::open(const std::string &path, Access access,
                                               bool missing_ok, StoreError &error) {
    error = {};
    const std::string dir = directory_of(path);
    struct stat info {};
    if (::stat(dir.c_str(), &info) != 0) {
        fail(error, StoreFault::kSystem, "cannot examine " + dir + ": " + errno_text());
        return std::nullopt;
    }
    if (std::string reason = untrusted_reason(dir, info, true); !reason.empty()) {
        fail(error, StoreFault::kUntrusted, reason);
        return std::nullopt;
    }

    const std::string lock_path = path + ".lock";
    int lock_fd = -1;
    if (!open_trusted(lock_path, O_RDWR | O_CREAT, error, lock_fd, info)) {
        error.message = "the lock file: " + error.message;
        return std::nullopt;
    }
    AccountStore store(path, lock_fd, access);
    int locked = -1;
    do {
        locked = ::flock(lock_fd, access == Access::kUpdate ? LOCK_EX : LOCK_SH);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        fail(error, StoreFault::kSystem, "cannot lock " + lock_path + ": " + errno_text());
        return std::nullopt;
    }
    if (access == Access::kUpdate) sweep_temporaries(path);

    int fd = -1;
    if (!open_trusted(path, O_RDONLY, error, fd, info)) {
        if (error.fault == StoreFault::kMissing && missing_ok) {
            error = {};
            return store;
        }
        if (error.fault == StoreFault::kMissing)
            error.message += " (a user's first 'pwd-policy passwd' creates the store)";
        return std::nullopt;
    }
    const UniqueFd file(fd);
    store.existed_ = true;
    store.owner_ = info.st_uid;
    store.group_ = info.st_gid;
    store.mode_ = info.st_mode & 07777;
    SecretString text;
    if (!read_text(fd, path, info, text, error)) return std::nullopt;
    std::string parse_error;
    if (!parse_store(path, text, store.accounts_, parse_error)) {
        fail(error, StoreFault::kDamaged,
             parse_error + " (the store is left as it is: correct that line or restore a copy)");
        return std::nullopt;
    }
    return store;
}

AccountStore::AccountStore(std::string path, int lock_fd, Access access)
    : path_(std::move(path)),
      lock_fd_(lock_fd),
      access_(access),
      owner_(::geteuid()),
      group_(::getegid()) {}

AccountStore::AccountStore(AccountStore &&other) noexcept
    : path_(std::move(other.path_)),
      lock_fd_(other.lock_fd_),
      access_(other.access_),
      existed_(other.existed_),
      owner_(other.owner_),
      group_(other.group_),
      mode_(other.mode_),
      accounts_(std::move(other.accounts_)) {
    other.lock_fd_ = -1;
}

AccountStore::~AccountStore() {
    UniqueFd(lock_fd_).reset();  // closing releases the lock
}

Account *AccountStore::find(std::string_view name) {
    for (Account &account : accounts_)
        if (account.name == name) return &account;
    return nullptr;
}

const Account *AccountStore::find(std::string_view name) const {
    for (const Account &account : accounts_)
        if (account.name == name) return &account;
    return nullptr;
}

Account &AccountStore::add(std::string_view name) {
    accounts_.emplace_back();
    accounts_.back().name = std::string(name);
    return accounts_.back();
}

bool AccountStore::remove(std::string_view name) {
    for (auto at = accounts_.begin(); at != accounts_.end(); ++at)
        if (at->name == name) {
            accounts_.erase(at);
            return true;
        }
    return false;
}

bool AccountStore::save(StoreError &error) {
    error = {};
    if (access_ != Access::kUpdate)
        return fail(error, StoreFault::kSystem, path_ + ": opened for reading only");
    const std::string dir = directory_of(path_);
    std::string temp = dir + "/" + temporary_prefix(path_) + "XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (fd.get() < 0)
        return fail(error, StoreFault::kSystem,
                    "cannot create a temporary file in " + dir + ": " + errno_text());
    SecretString text;
    format_store(accounts_, text);
    // Owner and group first: fchown clears the set-id bits that fchmod sets.
    const bool written = (!existed_ || ::fchown(fd.get(), owner_, group_) == 0) &&
                         ::fchmod(fd.get(), existed_ ? mode_ : 0600) == 0 &&
                         write_all(fd.get(), text) && ::fsync(fd.get()) == 0;
    int saved_errno = errno;
    const int close_error = fd.close();
    const bool closed = close_error == 0;
    if (written && !closed) saved_errno = close_error;
    if (!written || !closed || ::rename(temp.c_str(), path_.c_str()) != 0) {
        if (written && closed) saved_errno = errno;
        ::unlink(temp.c_str());
        errno = saved_errno;
        return fail(error, StoreFault::kSystem,
                    "cannot write " + path_ + ": " + errno_text() + " (the store is unchanged)");
    }
    // The rename itself reaches the disk with the directory.
    const UniqueFd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir_fd.get() >= 0) ::fsync(dir_fd.get());
    existed_ = true;
    return true;
}

}  // namespace pwd_policy::store
