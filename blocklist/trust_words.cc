// SPDX-License-Identifier: Apache-2.0
#include "trust_words.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace pwd_policy::blocklist {

std::string describe_trust_problem(const std::string &path, const TrustProblem &problem) {
    const std::string list = "the blocklist " + path;
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(problem.mode & 07777));
    switch (problem.fault) {
        case TrustFault::kNone:
            return list + " is usable";
        case TrustFault::kCannotOpen:
            return list + " cannot be opened: " + std::strerror(problem.error);
        case TrustFault::kNotRegularFile:
            return list + " is not a regular file";
        case TrustFault::kForeignOwner:
            return list + " belongs to uid " + std::to_string(problem.owner) +
                   ", neither root nor this user; it must be owned by root (chown root " + path +
                   ")";
        case TrustFault::kWritableByOthers:
            return list + " is writable by group or others (mode " + mode +
                   "); make it writable by its owner only (chmod 0644 " + path + ")";
        case TrustFault::kNotAList:
            if (problem.error == EINVAL)
                return list +
                       " is not a valid list or is damaged; check it with 'pwd-policy "
                       "blocklist verify " +
                       path + "' and build it again";
            return list + " cannot be mapped: " + std::strerror(problem.error);
    }
    return list + " cannot be used";
}

}  // namespace pwd_policy::blocklist
