// SPDX-License-Identifier: Apache-2.0
// Reaching the directory of a path one component at a time, so that a
// symbolic link that another user planted on the way is never followed.
#ifndef PWD_POLICY_UTIL_DIR_WALK_H
#define PWD_POLICY_UTIL_DIR_WALK_H

#include <limits.h>
#include <sys/stat.h>

#include <string_view>

#include "unique_fd.h"

namespace pwd_policy::detail {

// A link that root or the effective user made may be followed; one that
// anybody else made may not. Otherwise a user who may write in a directory
// on the way could point a privileged writer at any directory or file.
bool link_is_trusted(const struct stat &link) noexcept;

// What the last component of a walked path is.
enum class LastKind {
    kExisting,       // something to open (fstatat may also have failed: open tells why)
    kMissing,        // nothing there yet
    kUntrustedLink,  // a symbolic link that another user owns: never followed
};

// The directory that holds a path's last component, open, and that
// component's name in it.
struct WalkedPath {
    UniqueFd dir;
    char name[NAME_MAX + 1] = {};
    LastKind kind = LastKind::kMissing;
};

// Walks path from the directory start (its leading '/'s are relative to
// start too), opening each directory with O_DIRECTORY|O_NOFOLLOW. A component
// that is a symbolic link is followed only when link_is_trusted (an absolute
// link from "/", a relative one from the directory that holds it). With
// follow_last, so is the last component; else it is left as it is. 0, or the
// errno: ELOOP for a directory link that another user owns or a chain that
// does not end, ENOTDIR for a component that is no directory, ENAMETOOLONG,
// EINVAL for a path without a last component.
int walk_below(int start, std::string_view path, bool follow_last, WalkedPath &out) noexcept;

// The same from "/" for an absolute path, else from the working directory.
int walk_path(std::string_view path, bool follow_last, WalkedPath &out) noexcept;

}  // namespace pwd_policy::detail

#endif
