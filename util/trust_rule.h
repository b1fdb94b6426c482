// SPDX-License-Identifier: Apache-2.0
// The trust rule for the files and directories that hold a policy, a store
// or a list: owned by root or the user a front end acts for, and writable by
// neither group nor others. One wording for each refusal.
#ifndef PWD_POLICY_UTIL_TRUST_RULE_H
#define PWD_POLICY_UTIL_TRUST_RULE_H

#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <string_view>

namespace pwd_policy::detail {

enum class TrustKind { kDirectory, kRegularFile };

enum class TrustFault {
    kNone,
    kSymbolicLink,    // a link where a regular file must be
    kNotDirectory,    // kDirectory asked for
    kNotRegularFile,  // kRegularFile asked for
    kForeignOwner,    // owned by neither root nor the user
    kWritable,        // writable by group or others
};

// Root and the user may own what is trusted.
inline bool owner_is_trusted(uid_t owner, uid_t user) noexcept {
    return owner == 0 || owner == user;
}

// The first fault of info (from fstat of what is used, or lstat of a name)
// for a thing of kind that user may trust.
TrustFault trust_fault(const struct stat &info, TrustKind kind, uid_t user) noexcept;

// The refusal for fault, naming path, what is wrong and what to do, in out
// (size bytes, always terminated). Returns the length of the whole text,
// which may exceed size - 1 as snprintf's does.
size_t describe_trust_fault(TrustFault fault, std::string_view path, const struct stat &info,
                            uid_t user, char *out, size_t size) noexcept;

// The same refusal as a string of the caller's type (for the front ends,
// which hold their messages in strings).
template <typename String>
String trust_refusal(TrustFault fault, std::string_view path, const struct stat &info, uid_t user) {
    String text(describe_trust_fault(fault, path, info, user, nullptr, 0), '\0');
    describe_trust_fault(fault, path, info, user, text.data(), text.size() + 1);
    return text;
}

}  // namespace pwd_policy::detail

#endif
