// SPDX-License-Identifier: Apache-2.0
#include "trust.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "mapped_list.h"
#include "trust_rule.h"
#include "unique_fd.h"

namespace pwd_policy::blocklist {

// Checks run cheapest first on one descriptor: open, fstat, the owner and mode rule, then
// map_list, which alone sets *out.
bool open_trusted(const char *path, uid_t user, pwd_blocklist **out,
                  TrustProblem &problem) noexcept {
    *out = nullptr;
    // Clears what an earlier call left, since the result at the end is read from fault.
    problem = TrustProblem{};
    problem.user = user;
    // O_NONBLOCK: a fifo put in the list's place must not hang the open.
    const pwd_policy::detail::UniqueFd file(
        ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    const int fd = file.get();
    if (fd < 0) {
        problem.fault = TrustFault::kCannotOpen;
        problem.error = errno;
        return false;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        problem.fault = TrustFault::kCannotOpen;
        // Read before the return, where closing the descriptor could change errno.
        problem.error = errno;
        return false;
    }
    // Stored ahead of the rule so that a refusal can name them; after a failed open or fstat,
    // owner 0 does not mean root.
    problem.owner = info.st_uid;
    problem.mode = info.st_mode;
    using Rule = pwd_policy::detail::TrustFault;
    const Rule rule =
        pwd_policy::detail::trust_fault(info, pwd_policy::detail::TrustKind::kRegularFile, user);
    if (rule == Rule::kForeignOwner) {
        problem.fault = TrustFault::kForeignOwner;
    } else if (rule == Rule::kWritable) {
        problem.fault = TrustFault::kWritableByOthers;
    } else if (rule != Rule::kNone) {
        // Catches every remaining rule result, including one added later.
        problem.fault = TrustFault::kNotRegularFile;
    } else if (const int error = detail::map_list(fd, out); error != 0) {
        problem.fault = TrustFault::kNotAList;
        // Not only EINVAL: a failed mmap or allocation, such as ENOMEM, also ends here.
        problem.error = error;
    }
    return problem.fault == TrustFault::kNone;
}

}  // namespace pwd_policy::blocklist
