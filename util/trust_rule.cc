// SPDX-License-Identifier: Apache-2.0
#include "trust_rule.h"

#include <cstdio>

namespace pwd_policy::detail {

// Judges a stat record the caller has already filled, then words the verdict. trust_fault tests
// type, then owner, then mode, and stops at the first fault; describe_trust_fault turns that value
// into one sentence. Give both the same info and user, since the message prints the uids and mode
// from them.
TrustFault trust_fault(const struct stat &info, TrustKind kind, uid_t user) noexcept {
    // A link in a directory's place is no directory of ours, whoever made it.
    if (S_ISLNK(info.st_mode))
        return kind == TrustKind::kDirectory ? TrustFault::kNotDirectory
                                             : TrustFault::kSymbolicLink;
    if (kind == TrustKind::kDirectory && !S_ISDIR(info.st_mode)) return TrustFault::kNotDirectory;
    if (kind == TrustKind::kRegularFile && !S_ISREG(info.st_mode))
        return TrustFault::kNotRegularFile;
    if (!owner_is_trusted(info.st_uid, user)) return TrustFault::kForeignOwner;
    // Either bit is enough, and a sticky bit does not excuse it: 0755 passes, 0664 and 01777 do
    // not.
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return TrustFault::kWritable;
    return TrustFault::kNone;
}

size_t describe_trust_fault(TrustFault fault, std::string_view path, const struct stat &info,
                            uid_t user, char *out, size_t size) noexcept {
    // A view need not end in NUL, so path is printed by "%.*s", whose precision must be an int.
    const int length = static_cast<int>(path.size());
    const char *const name = path.data();
    int written = 0;
    switch (fault) {
        case TrustFault::kNone:
            written = std::snprintf(out, size, "%.*s may be trusted", length, name);
            break;
        case TrustFault::kSymbolicLink:
            written =
                std::snprintf(out, size, "%.*s is a symbolic link; replace it with the file itself",
                              length, name);
            break;
        case TrustFault::kNotDirectory:
        case TrustFault::kNotRegularFile:
            written = std::snprintf(
                out, size, "%.*s is not a %s; remove it or choose another path", length, name,
                fault == TrustFault::kNotDirectory ? "directory" : "regular file");
            break;
        case TrustFault::kForeignOwner:
            written = std::snprintf(out, size,
                                    "%.*s belongs to another user (uid %lu); only root or uid %lu "
                                    "may own it: chown it or choose another path",
                                    length, name, static_cast<unsigned long>(info.st_uid),
                                    static_cast<unsigned long>(user));
            break;
        case TrustFault::kWritable:
            // The mask drops the file type bits: st_mode 0100664 prints as 0664.
            written = std::snprintf(out, size,
                                    "%.*s is writable by group or others (mode %04o); run "
                                    "'chmod go-w %.*s' or choose another path",
                                    length, name, static_cast<unsigned>(info.st_mode & 07777),
                                    length, name);
            break;
    }
    // An snprintf error becomes 0, not a negative cast to a huge size: trust_refusal allocates its
    // string from this result.
    return written > 0 ? static_cast<size_t>(written) : 0;
}

}  // namespace pwd_policy::detail
