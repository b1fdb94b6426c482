// SPDX-License-Identifier: Apache-2.0
// The open list behind the C interface: the mapping and where its keys are.
#ifndef PWD_POLICY_BLOCKLIST_MAPPED_LIST_H
#define PWD_POLICY_BLOCKLIST_MAPPED_LIST_H

#include <cstddef>
#include <cstdint>

struct pwd_blocklist {
    const unsigned char *mapping;  // the whole file, read-only
    std::size_t mapping_size;
    const unsigned char *keys;  // mapping + header: count big-endian keys
    std::uint64_t count;
    // Fixed at open for the interpolation: the end keys and entries per key
    // unit as a 0.64 fixed-point fraction (keys increase, so it is below 1).
    std::uint64_t first_key;
    std::uint64_t last_key;
    std::uint64_t slope;
};

namespace pwd_policy::blocklist::detail {

// Maps the list open on fd (the caller keeps and closes fd) and checks its
// header; 0 with *out set, else an errno value (EINVAL: not a valid list).
int map_list(int fd, pwd_blocklist **out) noexcept;

// Whether key is among the list's keys: interpolation search with a bounded
// number of rounds, the entries around a close estimate compared at once,
// else a gallop and a binary search on what is left; ends on any body.
bool contains_key(const pwd_blocklist &list, std::uint64_t key) noexcept;

// Brings the cache line of key's first probe in, ahead of contains_key.
void prefetch_key(const pwd_blocklist &list, std::uint64_t key) noexcept;

}  // namespace pwd_policy::blocklist::detail

#endif
