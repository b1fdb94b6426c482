// SPDX-License-Identifier: Apache-2.0
#include "pwd_policy_store/file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "atomic_replace.h"
#include "dir_walk.h"
#include "errno_text.h"
#include "path_parts.h"
#include "trust_rule.h"
#include "unique_fd.h"

namespace pwd_policy::store {
namespace {

// A store of a few thousand users stays far below this; anything larger is
// not a store.
constexpr off_t kMaxStoreSize = 16 * 1024 * 1024;

// The default argument is evaluated at the call, so it must be used before another call can change
// errno; otherwise the saved number is passed in.
std::string errno_text(int error = errno) {
    return pwd_policy::detail::ErrnoText(error).c_str();
}

std::string directory_of(const std::string &path) {
    return std::string(pwd_policy::detail::directory_of(path));
}

using pwd_policy::detail::UniqueFd;

// The constant false lets a bool function record its fault and leave in one return statement.
// AccountStore::open ignores it and returns nullopt itself.
bool fail(StoreError &error, StoreFault fault, std::string message) {
    error.fault = fault;
    error.message = std::move(message);
    return false;
}

// Opens a file of the store (the store or its lock) and applies the trust
// rule to what was opened, not to what the name pointed at before.
bool open_store_file(int dir, const std::string &path, int flags, StoreError &error, UniqueFd &file,
                     struct stat &info) {
    const std::string name(pwd_policy::detail::base_name_of(path));
    // O_NONBLOCK keeps a FIFO in the file's place from stalling the open before its type can be
    // checked. The mode 0600 matters just when flags carry O_CREAT, as they do for the lock file.
    int fd = ::openat(dir, name.c_str(), flags | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Saved first, because the fstatat below may overwrite errno.
        const int open_errno = errno;
        // A link in the file's place (O_NOFOLLOW): the trust rule's words.
        struct stat link {};
        if (open_errno == ELOOP) {
            // If the link has vanished since the open, a bare link type stands in, so that the
            // trust rule still has a non-regular file to judge.
            if (::fstatat(dir, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) != 0)
                link.st_mode = S_IFLNK;
            return fail(error, StoreFault::kUntrusted, untrusted_reason(path, link, false));
        }
        // Absence has its own fault because open can turn it into an empty store.
        if (open_errno == ENOENT)
            return fail(error, StoreFault::kMissing, path + ": " + errno_text(open_errno));
        return fail(error, StoreFault::kSystem,
                    "cannot open " + path + ": " + errno_text(open_errno));
    }
    std::string reason;
    if (::fstat(fd, &info) != 0) {
        error = {StoreFault::kSystem, "cannot examine " + path + ": " + errno_text()};
    } else if (reason = untrusted_reason(path, info, false); !reason.empty()) {
        error = {StoreFault::kUntrusted, reason};
    } else {
        // The caller's file takes the descriptor after the trust rule has passed; on the other
        // paths it is closed below.
        file.reset(fd);
        return true;
    }
    UniqueFd(fd).reset();
    return false;
}

// Takes info from fstat on this same descriptor, and reads at most the size noted there, so bytes
// appended later are left out.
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
        // End of file before the expected size: if 100 bytes were expected and 60 came, the resize
        // below cuts the text to 60, so the parser sees no filler.
        if (got == 0) break;
        done += static_cast<size_t>(got);
    }
    text.resize(done);
    return true;
}

}  // namespace

// For a store named accounts this gives ".accounts.tmp-".
std::string temporary_prefix(const std::string &path) {
    return "." + std::string(pwd_policy::detail::base_name_of(path)) + ".tmp-";
}

// An empty result means that the rule found no fault. The answer depends on the effective user of
// the process, so the same file can pass for one user and be refused for another.
std::string untrusted_reason(const std::string &path, const struct stat &info, bool directory) {
    using namespace pwd_policy::detail;
    const uid_t user = ::geteuid();
    const TrustFault fault =
        trust_fault(info, directory ? TrustKind::kDirectory : TrustKind::kRegularFile, user);
    if (fault == TrustFault::kNone) return "";
    return trust_refusal<std::string>(fault, path, info, user);
}

// Checks the directory, takes the lock, and opens and parses the store last. The lock has its own
// file because save replaces the store, and a lock on the replaced file would not hold off the
// next opener. The returned object owns the lock, so others wait until it is destroyed; nullopt
// comes with error filled in.
std::optional<AccountStore> AccountStore::open(const std::string &path, Access access,
                                               bool missing_ok, StoreError &error) {
    error = {};
    const std::string dir = directory_of(path);
    // The directory is reached without following a link that another user
    // made; everything after is relative to it.
    pwd_policy::detail::WalkedPath walked;
    // Reused for the directory, the lock and the store in turn; the store's values must be the
    // last ones when its owner and mode are copied below.
    struct stat info {};
    const int walk_error = pwd_policy::detail::walk_path(path, false, walked);
    if (walk_error == ELOOP) {
        fail(error, StoreFault::kUntrusted,
             dir +
                 " is reached through a symbolic link that another user owns, or through "
                 "links that do not end; name the directory itself");
        return std::nullopt;
    }
    // walk_path returns its error number while fstat leaves one in errno, hence the choice in the
    // message.
    if (walk_error != 0 || ::fstat(walked.dir.get(), &info) != 0) {
        fail(error, StoreFault::kSystem,
             "cannot examine " + dir + ": " + errno_text(walk_error != 0 ? walk_error : errno));
        return std::nullopt;
    }
    // Comes before the lock is opened, since that may create a file in this directory.
    if (std::string reason = untrusted_reason(dir, info, true); !reason.empty()) {
        fail(error, StoreFault::kUntrusted, reason);
        return std::nullopt;
    }

    const std::string lock_path = path + ".lock";
    UniqueFd lock;
    if (!open_store_file(walked.dir.get(), lock_path, O_RDWR | O_CREAT, error, lock, info)) {
        error.message = "the lock file: " + error.message;
        return std::nullopt;
    }
    // Taken now because lock is moved into the store on the next line. From there on, an early
    // return releases the lock and the directory with the store.
    const int lock_fd = lock.get();
    AccountStore store(path, std::move(walked.dir), std::move(lock), access);
    int locked = -1;
    // A signal can interrupt the wait for another holder, so EINTR starts it again.
    do {
        locked = ::flock(lock_fd, access == Access::kUpdate ? LOCK_EX : LOCK_SH);
    } while (locked != 0 && errno == EINTR);
    if (locked != 0) {
        fail(error, StoreFault::kSystem, "cannot lock " + lock_path + ": " + errno_text());
        return std::nullopt;
    }
    // Under the exclusive lock no saver is at work: every temporary copy is
    // one that a killed saver left.
    if (access == Access::kUpdate)
        pwd_policy::detail::sweep_temporaries(store.dir_.get(),
                                              pwd_policy::detail::base_name_of(path),
                                              pwd_policy::detail::TempNames::kHidden);

    UniqueFd file;
    if (!open_store_file(store.dir_.get(), path, O_RDONLY, error, file, info)) {
        // The empty store keeps its lock, so under kUpdate no other updater can create the file
        // before this one saves.
        if (error.fault == StoreFault::kMissing && missing_ok) {
            error = {};
            return store;
        }
        if (error.fault == StoreFault::kMissing)
            error.message += " (a user's first 'pwd-policy passwd' creates the store)";
        return std::nullopt;
    }
    store.existed_ = true;
    store.owner_ = info.st_uid;
    store.group_ = info.st_gid;
    // Drops the file type and keeps the permission bits: 0100640 becomes 0640.
    store.mode_ = info.st_mode & 07777;
    SecretString text;
    if (!read_text(file.get(), path, info, text, error)) return std::nullopt;
    std::string parse_error;
    if (!parse_store(path, text, store.accounts_, parse_error)) {
        fail(error, StoreFault::kDamaged,
             parse_error + " (the store is left as it is: correct that line or restore a copy)");
        return std::nullopt;
    }
    return store;
}

// The process's effective ids stand until open finds an existing store and copies its owner and
// group.
AccountStore::AccountStore(std::string path, UniqueFd dir, UniqueFd lock, Access access)
    : path_(std::move(path)),
      dir_(std::move(dir)),
      lock_(std::move(lock)),
      access_(access),
      owner_(::geteuid()),
      group_(::getegid()) {}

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

// Doesn't look for a duplicate: find returns the first match, so a second entry of the same name
// would stay hidden. Callers look the name up first.
Account &AccountStore::add(std::string_view name) {
    accounts_.emplace_back();
    accounts_.back().name = std::string(name);
    return accounts_.back();
}

// Changes the list in memory; the file keeps the entry until save.
bool AccountStore::remove(std::string_view name) {
    for (auto at = accounts_.begin(); at != accounts_.end(); ++at)
        if (at->name == name) {
            // Erasing ends the iterator's use, so the loop is left at once.
            accounts_.erase(at);
            return true;
        }
    return false;
}

// Writes the whole list anew, not just the changed entry. That loses no other updater's work
// because the exclusive lock has been held since before the store was read.
bool AccountStore::save(StoreError &error) {
    using namespace pwd_policy::detail;
    error = {};
    if (access_ != Access::kUpdate)
        return fail(error, StoreFault::kSystem, path_ + ": opened for reading only");
    SecretString text;
    format_store(accounts_, text);
    // An existing store keeps its owner, group and mode; a new one is 0600.
    struct stat old {};
    // Built from what open recorded, and handed on just when the store existed.
    old.st_uid = owner_;
    old.st_gid = group_;
    old.st_mode = mode_;
    ReplaceOptions options;
    options.names = TempNames::kHidden;
    options.create_mode = 0600;
    options.old = existed_ ? &old : nullptr;
    options.owner = OwnerRule::kKeep;
    options.set_mode = true;
    options.mode = 0600;
    const ReplaceResult result =
        replace_file_at(dir_.get(), base_name_of(path_), text.data(), text.size(), options);
    if (result.step == ReplaceStep::kCreate)
        return fail(error, StoreFault::kSystem,
                    "cannot create a temporary file in " + directory_of(path_) + ": " +
                        errno_text(result.error));
    if (!result.ok())
        return fail(error, StoreFault::kSystem,
                    "cannot write " + path_ + ": " + errno_text(result.error) +
                        " (the store is unchanged)");
    // A further save through this object then treats the store as existing and passes on the
    // recorded owner, group and mode.
    existed_ = true;
    return true;
}

}  // namespace pwd_policy::store
