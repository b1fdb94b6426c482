// SPDX-License-Identifier: Apache-2.0
// Opening, looking up in and closing a list: the whole C interface.
#include "mapped_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "list_format.h"
#include "pwd_policy_blocklist.h"
#include "sha1.h"
#include "unique_fd.h"

namespace pwd_policy::blocklist::detail {
namespace {

// Interpolation finds a key of an evenly spread list in a handful of rounds;
// past this many the rest of the range goes to binary search, so that a
// skewed or damaged body costs at most 2 log2(n) more probes (a gallop, then
// a binary search), never a loop. Each probe narrows [low, high).
constexpr int kInterpolationRounds = 8;
// Once a probe puts the key within a few entries, the cache line's worth of
// entries around the estimate is compared at once, without a branch per
// entry; only a key outside it goes on to the gallop.
constexpr std::uint64_t kWindow = 8;

// One load and, on a little-endian machine, one byte swap: the compilers
// do not all see that in a loop over the eight bytes.
inline std::uint64_t key_at(const unsigned char *keys, std::uint64_t index) noexcept {
    std::uint64_t key = 0;
    std::memcpy(&key, keys + index * kKeySize, sizeof key);
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    key = __builtin_bswap64(key);
#endif
    return key;
}

__extension__ typedef unsigned __int128 Wide;

// Entries per key unit over the whole list, a 0.64 fixed-point fraction:
// (count - 1) / (last - first), below 1 on a sorted body (saturated else).
std::uint64_t list_slope(std::uint64_t count, std::uint64_t first_key,
                         std::uint64_t last_key) noexcept {
    if (count < 2 || last_key <= first_key) return 0;
    const Wide slope = (Wide{count - 1} << 64) / (last_key - first_key);
    return slope > UINT64_MAX ? UINT64_MAX : static_cast<std::uint64_t>(slope);
}

// How many entries a key distance spans on an even list.
inline std::uint64_t entries_over(std::uint64_t distance, std::uint64_t slope) noexcept {
    return static_cast<std::uint64_t>((Wide{distance} * slope) >> 64);
}

// The first probe: where an even list holds key, within [1, count - 2].
inline std::uint64_t first_estimate(const pwd_blocklist &list, std::uint64_t key) noexcept {
    const std::uint64_t at = entries_over(key - list.first_key, list.slope);
    return at < 1 ? 1 : at > list.count - 2 ? list.count - 2 : at;
}

using Descriptor = pwd_policy::detail::UniqueFd;

}  // namespace

int map_list(int fd, pwd_blocklist **out) noexcept {
    *out = nullptr;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (!S_ISREG(info.st_mode) || info.st_size < 0) return EINVAL;
    const auto file_size = static_cast<std::uint64_t>(info.st_size);
    if (file_size < kHeaderSize) return EINVAL;
    if (file_size > SIZE_MAX) return EFBIG;

    void *mapping =
        ::mmap(nullptr, static_cast<std::size_t>(file_size), PROT_READ, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) return errno;
    const auto *bytes = static_cast<const unsigned char *>(mapping);
    Header header;
    if (decode_header(bytes, file_size, header) != HeaderFault::kOk) {
        ::munmap(mapping, static_cast<std::size_t>(file_size));
        return EINVAL;
    }
    // Lookups touch a few scattered pages: read-ahead would only waste memory.
    ::madvise(mapping, static_cast<std::size_t>(file_size), MADV_RANDOM);
    const unsigned char *keys = bytes + kHeaderSize;
    const std::uint64_t first_key = header.count == 0 ? 0 : key_at(keys, 0);
    const std::uint64_t last_key = header.count == 0 ? 0 : key_at(keys, header.count - 1);
    auto *list = new (std::nothrow) pwd_blocklist{
        bytes,    static_cast<std::size_t>(file_size),          keys, header.count, first_key,
        last_key, list_slope(header.count, first_key, last_key)};
    if (list == nullptr) {
        ::munmap(mapping, static_cast<std::size_t>(file_size));
        return ENOMEM;
    }
    *out = list;
    return 0;
}

void prefetch_key(const pwd_blocklist &list, std::uint64_t key) noexcept {
    if (list.count <= 2 || key <= list.first_key || key >= list.last_key) return;
    __builtin_prefetch(list.keys + first_estimate(list, key) * kKeySize);
}

bool contains_key(const pwd_blocklist &list, std::uint64_t key) noexcept {
    const unsigned char *keys = list.keys;
    if (list.count == 0) return false;
    if (key == list.first_key || key == list.last_key) return true;
    // On a sorted body the key lies strictly between the two ends; on a
    // damaged one this may give a wrong "no", never a bad index.
    if (key < list.first_key || key > list.last_key || list.count <= 2) return false;
    std::uint64_t low = 1;  // the candidates are [low, high)
    std::uint64_t high = list.count - 1;
    // The keys of a list are SHA-1 prefixes, spread evenly: one slope over
    // the whole list places the first probe within about sqrt(n) entries and
    // each step from a probe much closer, so that a lookup touches about two
    // pages of even a billion-entry list.
    std::uint64_t estimate = first_estimate(list, key);
    const auto index_of = [&](std::uint64_t at) {
        if (at >= high - 1) return high - 1;
        if (at > low) return at;
        return low;
    };
    for (int round = 0; round < kInterpolationRounds && low < high; ++round) {
        const std::uint64_t probe_index = index_of(estimate);
        const std::uint64_t probe = key_at(keys, probe_index);
        if (probe == key) return true;
        // The entries between the probe and the key; within one of the
        // probe, the gallop below settles it.
        std::uint64_t step = 0;
        if (probe < key) {
            low = probe_index + 1;
            step = entries_over(key - probe, list.slope);
            estimate = step >= high - low ? high : low + step;
        } else {
            high = probe_index;
            step = entries_over(probe - key, list.slope);
            estimate = step >= high - low ? low : high - 1 - step;
        }
        if (step < kWindow / 2) break;
    }
    // [low, high) still holds the key, if listed: a short range is compared
    // whole; else the window, when it brackets the key.
    if (high - low <= kWindow) {
        bool found = false;
        for (std::uint64_t at = low; at < high; ++at) found |= key_at(keys, at) == key;
        return found;
    }
    {
        std::uint64_t start = estimate > low + kWindow / 2 ? estimate - kWindow / 2 : low;
        if (start > high - kWindow) start = high - kWindow;
        if (key_at(keys, start) <= key && key <= key_at(keys, start + kWindow - 1)) {
            bool found = false;
            for (std::uint64_t at = start; at < start + kWindow; ++at)
                found |= key_at(keys, at) == key;
            return found;
        }
    }
    // Gallop from the estimate towards the key until it is bracketed, so that
    // a key that is not listed costs a few probes beside the estimate and not
    // a binary search of all the entries one side was never bounded on.
    if (low < high) {
        const std::uint64_t start = index_of(estimate);
        const std::uint64_t probe = key_at(keys, start);
        if (probe == key) return true;
        if (probe < key) {
            low = start + 1;
            for (std::uint64_t step = 1; step <= high - low; step *= 2) {
                const std::uint64_t at = low + step - 1;
                const std::uint64_t next = key_at(keys, at);
                if (next == key) return true;
                if (next > key) {
                    high = at;
                    break;
                }
                low = at + 1;
            }
        } else {
            high = start;
            for (std::uint64_t step = 1; step <= high - low; step *= 2) {
                const std::uint64_t at = high - step;
                const std::uint64_t next = key_at(keys, at);
                if (next == key) return true;
                if (next < key) {
                    low = at + 1;
                    break;
                }
                high = at;
            }
        }
    }
    while (low < high) {
        const std::uint64_t middle = low + (high - low) / 2;
        const std::uint64_t probe = key_at(keys, middle);
        if (probe == key) return true;
        if (probe < key)
            low = middle + 1;
        else
            high = middle;
    }
    return false;
}

}  // namespace pwd_policy::blocklist::detail

using pwd_policy::blocklist::detail::contains_key;
using pwd_policy::blocklist::detail::prefetch_key;
using pwd_policy::blocklist::detail::sha1_pairs_side_by_side;
using pwd_policy::blocklist::detail::sha1_prefix64;
using pwd_policy::blocklist::detail::sha1_prefix64_pair;

extern "C" {

PWD_BLOCKLIST_API int pwd_blocklist_open(const char *path, pwd_blocklist **out) {
    if (out != nullptr) *out = nullptr;
    if (path == nullptr || out == nullptr) return EINVAL;
    // Non-blocking: a fifo or a terminal at path is refused, never waited on
    // (map_list takes regular files only).
    const pwd_policy::blocklist::detail::Descriptor fd(
        ::open(path, O_RDONLY | pwd_policy::detail::kBaseOpenFlags | O_NOCTTY | O_NONBLOCK));
    if (fd.get() < 0) return errno;
    return pwd_policy::blocklist::detail::map_list(fd.get(), out);
}

PWD_BLOCKLIST_API int pwd_blocklist_contains(const pwd_blocklist *list, const char *password,
                                             size_t len) {
    if (list == nullptr || password == nullptr) return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(password);
    bool has_capital = false;
    for (size_t i = 0; i < len; ++i) has_capital |= bytes[i] >= 'A' && bytes[i] <= 'Z';
    if (!has_capital) return contains_key(*list, sha1_prefix64(bytes, len, false)) ? 1 : 0;
    // With capitals both forms count. Where the two hash side by side for
    // about the price of one, both keys are fetched at once and both first
    // probes are in flight together; else the lower-cased form is hashed
    // only when the form as given is not listed.
    if (sha1_pairs_side_by_side(len)) {
        std::uint64_t keys[2];
        sha1_prefix64_pair(bytes, len, keys);
        prefetch_key(*list, keys[1]);
        return contains_key(*list, keys[0]) || contains_key(*list, keys[1]) ? 1 : 0;
    }
    if (contains_key(*list, sha1_prefix64(bytes, len, false))) return 1;
    return contains_key(*list, sha1_prefix64(bytes, len, true)) ? 1 : 0;
}

PWD_BLOCKLIST_API unsigned long long pwd_blocklist_size(const pwd_blocklist *list) {
    return list == nullptr ? 0ULL : static_cast<unsigned long long>(list->count);
}

PWD_BLOCKLIST_API void pwd_blocklist_close(pwd_blocklist *list) {
    if (list == nullptr) return;
    ::munmap(const_cast<unsigned char *>(list->mapping), list->mapping_size);
    delete list;
}

}  // extern "C"
