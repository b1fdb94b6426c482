// SPDX-License-Identifier: Apache-2.0
// Replacing a file whole: a temporary file beside the target, written in
// full, synced, given its owner and mode, renamed over the target, and the
// rename made durable with its directory. A reader opens the old content or
// the new one, never a mixture or an empty file; a process that has the old
// file open or mapped keeps all of it.
#ifndef PWD_POLICY_UTIL_ATOMIC_REPLACE_H
#define PWD_POLICY_UTIL_ATOMIC_REPLACE_H

#include <limits.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

#include "unique_fd.h"

namespace pwd_policy::detail {

// How the temporary files are named, and so which of them a sweep may take.
enum class TempNames {
    // ".BASE.tmp-XXXXXX" (six random letters or digits): for a writer that
    // works under a lock, whose sweep takes every one of them.
    kHidden,
    // "BASE.XXXXXX": beside the target, under its own name.
    kSuffixed,
    // "BASE.PID.COUNT": the writer's process id and a count, so that a sweep
    // takes only those of writers that are gone, while others write.
    kWriterId,
};

// Whose the new file is.
enum class OwnerRule {
    kWriter,  // the writer's, as created
    // The replaced file's owner and group; a failed fchown fails the replace.
    // No call when they are the writer's own.
    kKeep,
    // The replaced file's owner and group as far as this process may set
    // them: both, else the group, else the writer's. Never fails.
    kKeepIfAllowed,
};

struct ReplaceOptions {
    TempNames names = TempNames::kHidden;
    // The mode the temporary file is created with (less the umask).
    mode_t create_mode = 0600;
    // The file replaced, when there is one to take owner and mode from
    // (nullptr: none). Its mode bits under keep_mode_bits are set exactly.
    const struct stat *old = nullptr;
    OwnerRule owner = OwnerRule::kWriter;
    mode_t keep_mode_bits = 07777;
    // Without old: the mode set exactly, ignoring the umask (when set_mode).
    bool set_mode = false;
    mode_t mode = 0644;
    // Before the temporary file is made, the stale temporaries of the target
    // are removed (kWriterId: those of writers that are gone).
    bool sweep = false;
};

// The step of a replace that failed.
enum class ReplaceStep { kNone, kCreate, kOwner, kMode, kWrite, kSync, kClose, kRename };

struct ReplaceResult {
    int error = 0;  // 0, or the errno of the failed step
    ReplaceStep step = ReplaceStep::kNone;
    bool ok() const noexcept { return error == 0; }
};

// One replace. begin() makes the temporary file; the caller writes it through
// write() or fd(); commit() syncs, closes, renames and syncs the directory.
// A replace that is not committed removes its temporary file.
class AtomicReplace {
  public:
    AtomicReplace() noexcept = default;
    AtomicReplace(const AtomicReplace &) = delete;
    AtomicReplace &operator=(const AtomicReplace &) = delete;
    ~AtomicReplace() { abandon(); }

    // dir: the directory that holds the target, open (it stays the caller's
    // and must stay open until commit). base: the target's name in it.
    ReplaceResult begin(int dir, std::string_view base, const ReplaceOptions &options) noexcept;
    int fd() const noexcept { return file_.get(); }
    // The temporary file's name in the directory.
    const char *temp_name() const noexcept { return temp_; }
    // Writes all size bytes at the current offset.
    ReplaceResult write(const void *data, size_t size) noexcept;
    // Makes the new content the target's. After a failure the target is as
    // it was and the temporary file is gone.
    ReplaceResult commit() noexcept;
    // Removes the temporary file now.
    void abandon() noexcept;

  private:
    ReplaceResult fail(ReplaceStep step, int error) noexcept;

    int dir_ = -1;
    UniqueFd file_;
    bool pending_ = false;
    char base_[NAME_MAX + 1] = {};
    char temp_[NAME_MAX + 1] = {};
};

// The whole replace of base in dir by size bytes of data.
ReplaceResult replace_file_at(int dir, std::string_view base, const void *data, size_t size,
                              const ReplaceOptions &options) noexcept;

// Removes the temporaries of base in dir named by names: for kWriterId those
// whose writer is gone, for the others every one (the caller holds the lock
// that keeps other writers out).
void sweep_temporaries(int dir, std::string_view base, TempNames names) noexcept;

// The system calls of the replace. Only a test sets other ones, to make one
// of them fail; nullptr puts the real ones back.
struct FileCalls {
    int (*openat)(int dir, const char *name, int flags, mode_t mode);
    ssize_t (*write)(int fd, const void *data, size_t size);
    int (*fsync)(int fd);
    int (*fchown)(int fd, uid_t owner, gid_t group);
    int (*fchmod)(int fd, mode_t mode);
    int (*renameat)(int from_dir, const char *from, int to_dir, const char *to);
};
const FileCalls &real_file_calls() noexcept;
void set_file_calls(const FileCalls *calls) noexcept;

}  // namespace pwd_policy::detail

#endif
