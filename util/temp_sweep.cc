// SPDX-License-Identifier: Apache-2.0
// The sweep of the temporary files that writers which are gone left behind.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

#include "atomic_replace.h"
#include "temp_names.h"
#include "unique_fd.h"

namespace pwd_policy::detail {

void sweep_temporaries(int dir, std::string_view base, TempNames names) noexcept {
    char prefix_text[NAME_MAX + 1];
    const int prefix_length = temp_name_prefix(base, names, prefix_text, sizeof prefix_text);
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
            if (!is_stale_temp(rest, names)) continue;
            (void)::unlinkat(dir, entry->d_name, 0);
        }
    }
    errno = saved_errno;
}

}  // namespace pwd_policy::detail
