// SPDX-License-Identifier: Apache-2.0
#include "atomic_replace.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "temp_names.h"

namespace pwd_policy::detail {
namespace {

// The system's openat is variadic, so its address does not fit the fixed signature in FileCalls;
// this wrapper does.
int real_openat(int dir, const char *name, int flags, mode_t mode) {
    return ::openat(dir, name, flags, mode);
}

constexpr FileCalls kRealCalls = {real_openat, ::write, ::fsync, ::fchown, ::fchmod, ::renameat};
std::atomic<const FileCalls *> calls{&kRealCalls};

// The table is looked up at each call, so a replacement takes effect from the next system call,
// even in the middle of a replace.
const FileCalls &sys() noexcept {
    return *calls.load(std::memory_order_relaxed);
}

constexpr int kTempNameAttempts = 16;

}  // namespace

const FileCalls &real_file_calls() noexcept {
    return kRealCalls;
}

// Only the pointer is kept, so the replacement must outlive its use.
void set_file_calls(const FileCalls *replacement) noexcept {
    calls.store(replacement != nullptr ? replacement : &kRealCalls);
}

// The error arrives by value, so the close and unlink in abandon cannot overwrite it through
// errno. A zero becomes EIO because ok() would otherwise report the failure as success.
ReplaceResult AtomicReplace::fail(ReplaceStep step, int error) noexcept {
    abandon();
    return {error != 0 ? error : EIO, step};
}

// pending_ is true only while a temporary name exists that this object made. Repeated calls do
// nothing more, and the destructor leaves a committed file alone.
void AtomicReplace::abandon() noexcept {
    file_.reset();
    if (pending_) (void)::unlinkat(dir_, temp_, 0);
    pending_ = false;
}

// Starting again on the same object first drops an unfinished replace. On success the temporary
// file is open with its owner and mode settled, ready for write.
ReplaceResult AtomicReplace::begin(int dir, std::string_view base,
                                   const ReplaceOptions &options) noexcept {
    abandon();
    dir_ = dir;
    // The size limit leaves room for the terminator, and a slash is refused because the name must
    // stay within dir.
    if (base.empty() || base.size() >= sizeof base_ || base.find('/') != std::string_view::npos)
        return fail(ReplaceStep::kCreate, base.empty() ? EINVAL : ENAMETOOLONG);
    std::memcpy(base_, base.data(), base.size());
    base_[base.size()] = '\0';
    if (options.sweep) sweep_temporaries(dir, base, options.names);

    int error = 0;
    for (int attempt = 0; attempt < kTempNameAttempts; ++attempt) {
        if (!make_temp_name(base, options.names, temp_))
            return fail(ReplaceStep::kCreate, ENAMETOOLONG);
        // O_CREAT with O_EXCL fails when the name exists, even as a symbolic link, so the file
        // written is one this call created.
        const int fd =
            sys().openat(dir, temp_, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | kBaseOpenFlags,
                         options.create_mode);
        if (fd >= 0) {
            file_.reset(fd);
            pending_ = true;
            break;
        }
        error = errno;
        // Only a name collision is worth another attempt with a new name.
        if (error != EEXIST) return fail(ReplaceStep::kCreate, error);
        // This process has just drawn a writer-id name: whoever made it is gone.
        if (options.names == TempNames::kWriterId) (void)::unlinkat(dir, temp_, 0);
    }
    // Reached without a file only when all 16 attempts collided, so error holds EEXIST.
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
        // The mask also strips the file type: st_mode 0100640 under 07777 gives 0640.
        if (sys().fchmod(file_.get(), old.st_mode & options.keep_mode_bits) != 0)
            return fail(ReplaceStep::kMode, errno);
    } else if (options.set_mode && sys().fchmod(file_.get(), options.mode) != 0) {
        return fail(ReplaceStep::kMode, errno);
    }
    return {};
}

// A short write continues where it stopped: if 60 of 100 bytes are taken, the next call asks for
// the remaining 40. Any failure abandons the whole replace.
ReplaceResult AtomicReplace::write(const void *data, size_t size) noexcept {
    if (!file_.valid()) return {EBADF, ReplaceStep::kWrite};
    const char *bytes = static_cast<const char *>(data);
    while (size > 0) {
        const ssize_t written = sys().write(file_.get(), bytes, size);
        if (written < 0) {
            // Interrupted before anything was written, so the same bytes are tried again.
            if (errno == EINTR) continue;
            return fail(ReplaceStep::kWrite, errno);
        }
        // Zero progress would loop forever and sets no errno, so an error is supplied here.
        if (written == 0) return fail(ReplaceStep::kWrite, ENOSPC);
        bytes += written;
        size -= static_cast<size_t>(written);
    }
    return {};
}

// Gives EBADF when begin has not succeeded or the replace is already finished.
ReplaceResult AtomicReplace::commit() noexcept {
    if (!pending_) return {EBADF, ReplaceStep::kRename};
    // On disk before it takes the target's place: after a power cut the
    // target holds the old content or the new, never an empty file.
    if (sys().fsync(file_.get()) != 0) return fail(ReplaceStep::kSync, errno);
    // Some file systems report a failed write only at close.
    if (const int error = file_.close(); error != 0) return fail(ReplaceStep::kClose, error);
    // Both names are in the same directory, which lets the rename swap the target in one step.
    if (sys().renameat(dir_, temp_, dir_, base_) != 0) return fail(ReplaceStep::kRename, errno);
    // From here the temporary name is no longer this object's, so abandon must not unlink it.
    pending_ = false;
    // The rename itself is made durable with its directory; a failure here
    // leaves the new content in place.
    (void)sys().fsync(dir_);
    return {};
}

// On an early return the failing step has already removed the temporary file.
ReplaceResult replace_file_at(int dir, std::string_view base, const void *data, size_t size,
                              const ReplaceOptions &options) noexcept {
    AtomicReplace replace;
    if (const ReplaceResult result = replace.begin(dir, base, options); !result.ok()) return result;
    if (const ReplaceResult result = replace.write(data, size); !result.ok()) return result;
    return replace.commit();
}

}  // namespace pwd_policy::detail
