// SPDX-License-Identifier: Apache-2.0
// Opening a list for a front end that enforces it: the file must be one that
// only root or the user the front end acts for could have written.
#ifndef PWD_POLICY_BLOCKLIST_TRUST_H
#define PWD_POLICY_BLOCKLIST_TRUST_H

#include <sys/types.h>

#include <memory>

#include "pwd_policy_blocklist.h"

namespace pwd_policy::blocklist {

// The owner of an open list: closed with pwd_blocklist_close on every path.
struct BlocklistCloser {
    void operator()(pwd_blocklist *list) const noexcept { pwd_blocklist_close(list); }
};
using BlocklistHandle = std::unique_ptr<pwd_blocklist, BlocklistCloser>;

enum class TrustFault {
    kNone,
    kCannotOpen,        // open or fstat failed: error holds the errno
    kNotRegularFile,    // a directory, device, fifo, ...
    kForeignOwner,      // owned by neither root nor the user
    kWritableByOthers,  // group- or world-writable
    kNotAList,          // the file is trusted but not a valid list: error holds the errno
};

struct TrustProblem {
    TrustFault fault = TrustFault::kNone;
    int error = 0;    // errno for kCannotOpen and kNotAList
    uid_t owner = 0;  // the file's owner and mode, once known
    mode_t mode = 0;
    uid_t user = 0;  // the user the front end acts for
};

// Opens path and maps it when it is a regular file owned by root or by user
// and not writable by group or others. The checks are made on the descriptor
// that is then mapped, so the file that was checked is the file that is used.
// true with *out set; false with *out null and the reason in problem.
bool open_trusted(const char *path, uid_t user, pwd_blocklist **out,
                  TrustProblem &problem) noexcept;

}  // namespace pwd_policy::blocklist

#endif
