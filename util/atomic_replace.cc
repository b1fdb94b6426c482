// SPDX-License-Identifier: Apache-2.0
#include "atomic_replace.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "parse_decimal.h"

namespace pwd_policy::detail {
namespace {

int real_openat(int dir, const char *name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
}

constexpr FileCalls kRealCalls = {real_openat, ::write, ::fsync, ::fchown, ::fchmod, ::renameat};
std::atomic<const FileCalls *> calls{&kRealCalls};

const FileCalls &sys() noexcept {
    return *calls.load(std::memory_order_relaxed);
}

constexpr int kTempNameAttempts = 16;
// The counts this process has drawn for kWriterId names.
std::atomic<unsigned> temp_names_drawn{0};

constexpr std::string_view kHiddenInfix = ".tmp-";
constexpr size_t kRandomLetters = 6;

// The part of a temporary name before what makes it unique.
int name_prefix(std::string_view base, TempNames names, char *out, size_t size) noexcept {
    const int length =
        names == TempNames::kHidden
            ? std::snprintf(out, size, ".%.*s%.*s", static_cast<int>(base.size()), base.data(),
                            static_cast<int>(kHiddenInfix.size()), kHiddenInfix.data())
            : std::snprintf(out, size, "%.*s.", static_cast<int>(base.size()), base.data());
    return length > 0 && static_cast<size_t>(length) < size ? length : -1;
}

bool make_temp_name(std::string_view base, TempNames names, char (&temp)[NAME_MAX + 1]) noexcept {
    const int prefix = name_prefix(base, names, temp, sizeof temp);
    if (prefix < 0) return false;
    const size_t room = sizeof temp - static_cast<size_t>(prefix);
    char *const unique = temp + prefix;
    if (names == TempNames::kWriterId) {
        const int length = std::snprintf(unique, room, "%ld.%u", static_cast<long>(::getpid()),
                                         temp_names_drawn.fetch_add(1));
        return length > 0 && static_cast<size_t>(length) < room;
    }
    if (room <= kRandomLetters) return false;
    static constexpr char kLetters[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    unsigned char random[kRandomLetters] = {};
    if (::getrandom(random, sizeof random, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof random)) {
        // No entropy yet: the process id and a count are unique enough, as
        // the name is made with O_EXCL.
        unsigned value = static_cast<unsigned>(::getpid()) * 2654435761u +
                         temp_names_drawn.fetch_add(1) * 40503u;
        for (unsigned char &byte : random) {
            byte = static_cast<unsigned char>(value);
            value = value * 1103515245u + 12345u;
        }
    }
    for (size_t i = 0; i < kRandomLetters; ++i)
        unique[i] = kLetters[random[i] % (sizeof kLetters - 1)];
    unique[kRandomLetters] = '\0';
    return true;
}

// Six letters or digits, as make_temp_name draws them.
bool is_random_tail(std::string_view rest) noexcept {
    if (rest.size() != kRandomLetters) return false;
    for (const char c : rest)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

// A kWriterId name of base whose writer is gone: a process that no longer
// exists, or this process's own id with a count it has not drawn (a process
// that had this id before).
bool writer_is_gone(std::string_view rest) noexcept {
    const size_t dot = rest.find('.');
    if (dot == std::string_view::npos) return false;
    const auto pid = parse_decimal(rest.substr(0, dot), 1, INT_MAX);
    const auto count = parse_decimal(rest.substr(dot + 1), 0, UINT_MAX);
    if (!pid || !count) return false;
    if (*pid == ::getpid()) return static_cast<unsigned>(*count) >= temp_names_drawn.load();
    return ::kill(static_cast<pid_t>(*pid), 0) != 0 && errno == ESRCH;
}

}  // namespace

const FileCalls &real_file_calls() noexcept {
    return kRealCalls;
}

void set_file_calls(const FileCalls *replacement) noexcept {
    calls.store(replacement != nullptr ? replacement : &kRealCalls);
}

ReplaceResult AtomicReplace::fail(ReplaceStep step, int error) noexcept {
    abandon();
    return {error != 0 ? error : EIO, step};
}

void AtomicReplace::abandon() noexcept {
    file_.reset();
    if (pending_) (void)::unlinkat(dir_, temp_, 0);
    pending_ = false;
}

ReplaceResult AtomicReplace::begin(int dir, std::string_view base,
                                   const ReplaceOptions &options) noexcept {
    abandon();
    dir_ = dir;
    if (base.empty() || base.size() >= sizeof base_ || base.find('/') != std::string_view::npos)
        return fail(ReplaceStep::kCreate, base.empty() ? EINVAL : ENAMETOOLONG);
    std::memcpy(base_, base.data(), base.size());
    base_[base.size()] = '\0';
    if (options.sweep) sweep_temporaries(dir, base, options.names);

    int error = 0;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        if (!make_temp_name(base, options.names, temp_))
            return fail(ReplaceStep::kCreate, ENAMETOOLONG);
        const int fd =
            sys().openat(dir, temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kBaseOpenFlags,
                         options.create_mode);
        if (fd >= 0) {
            file_.reset(fd);
            pending_ = true;
            break;
        }
        error = errno;
        if (error != EEXIST) return fail(ReplaceStep::kCreate, error);
        // This process has just drawn a writer-id name: whoever made it is gone.
        if (options.names == TempNames::kWriterId) (void)::unlinkat(dir, temp_, 0);
    }
    if (!pending_) return fail(ReplaceStep::kCreate, error);

    // Owner and group first: fchown clears the set-id bits that fchmod sets.
    if (options.old != nullptr) {
        const struct stat &old = *options.old;
        if (options.owner == OwnerRule::kKeep) {
            if ((old.st_uid != ::geteuid() || old.st_gid != ::getegid()) &&
                sys().fchown(file_.get(), old.st_uid, old.st_gid) != 0)
                return fail(ReplaceStep::kOwner, errno);
        } else if (options.owner == OwnerRule::kKeepIfAllowed) {
            // Failing both, the file keeps the writer's owners.
            if (sys().fchown(file_.get(), old.st_uid, old.st_gid) != 0)
                (void)sys().fchown(file_.get(), static_cast<uid_t>(-1), old.st_gid);
        }
        if (sys().fchmod(file_.get(), old.st_mode & options.keep_mode_bits) != 0)
            return fail(ReplaceStep::kMode, errno);
    } else if (options.set_mode && sys().fchmod(file_.get(), options.mode) != 0) {
        return fail(ReplaceStep::kMode, errno);
    }
    return {};
}

ReplaceResult AtomicReplace::write(const void *data, size_t size) noexcept {
    if (!file_.valid()) return {EBADF, ReplaceStep::kWrite};
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = sys().write(file_.get(), bytes, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return fail(ReplaceStep::kWrite, errno);
        }
        if (written == 0) return fail(ReplaceStep::kWrite, ENOSPC);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

ReplaceResult AtomicReplace::commit() noexcept {
    if (!pending_) return {EBADF, ReplaceStep::kRename};
    // On disk before it takes the target's place: after a power cut the
    // target holds the old content or the new, never an empty file.
    if (sys().fsync(file_.get()) != 0) return fail(ReplaceStep::kSync, errno);
    // Some file systems report a failed write only at close.
    if (const int error = file_.close(); error != 0) return fail(ReplaceStep::kClose, error);
    if (sys().renameat(dir_, temp_, dir_, base_) != 0) return fail(ReplaceStep::kRename, errno);
    pending_ = false;
    // The rename itself is made durable with its directory; a failure here
    // leaves the new content in place.
    (void)sys().fsync(dir_);
    return {};
}

ReplaceResult replace_file_at(int dir, std::string_view base, const void *data, size_t size,
                              const ReplaceOptions &options) noexcept {
    AtomicReplace replace;
    if (const ReplaceResult result = replace.begin(dir, base, options); !result.ok()) return result;
    if (const ReplaceResult result = replace.write(data, size); !result.ok()) return result;
    return replace.commit();
}

void sweep_temporaries(int dir, std::string_view base, TempNames names) noexcept {
    char prefix_text[NAME_MAX + 1];
    const int prefix_length = name_prefix(base, names, prefix_text, sizeof prefix_text);
    if (prefix_length < 0) return;
    const std::string_view prefix(prefix_text, static_cast<size_t>(prefix_length));
    // A descriptor of its own: reading entries moves its offset.
    const UniqueFd listing(::openat(dir, ".", O_RDONLY | O_DIRECTORY | kBaseOpenFlags));
    if (!listing.valid()) return;
    const int saved_errno = errno;
    alignas(8) char entries[4096];
    for (;;) {
        const ssize_t got = ::getdents64(listing.get(), entries, sizeof entries);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            // The kernel aligns every record to 8 bytes: step through void*,
            // as a strict-alignment target needs.
            const auto *entry =
                static_cast<const struct dirent64 *>(static_cast<const void *>(entries + at));
            if (entry->d_reclen == 0) break;
            at += entry->d_reclen;
            const std::string_view name(entry->d_name);
            if (name.size() <= prefix.size() || name.substr(0, prefix.size()) != prefix) continue;
            const std::string_view rest = name.substr(prefix.size());
            if (names == TempNames::kWriterId ? !writer_is_gone(rest) : !is_random_tail(rest))
                continue;
            (void)::unlinkat(dir, entry->d_name, 0);
        }
    }
    errno = saved_errno;
}

}  // namespace pwd_policy::detail
