// Opening, looking up in and closing a list: the whole C interface.
#include "mapped_list.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "list_format.h"
#include "pwd_policy_blocklist.h"
#include "unique_fd.h"

namespace pwd_policy_blocklist::detail {
namespace {

// Interpolation finds a key of an evenly spread list in a handful of rounds;
// past this many the rest of the range goes to binary search, so that a
// skewed or damaged body costs at most 2 log2(n) more probes (a gallop, then
// a binary search), never a loop. Each probe narrows [low, high).
constexpr int kInterpolationRounds = 8;

inline std::uint64_t key_at(const unsigned char *keys, std::uint64_t index) noexcept {
    return load_be64(keys + index * kKeySize);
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
    auto *list = new (std::nothrow) pwd_blocklist{bytes, static_cast<std::size_t>(file_size),
                                                  bytes + kHeaderSize, header.count};
    if (list == nullptr) {
        ::munmap(mapping, static_cast<std::size_t>(file_size));
        return ENOMEM;
    }
    *out = list;
    return 0;
}

bool contains_key(const pwd_blocklist &list, std::uint64_t key) noexcept {
    const unsigned char *keys = list.keys;
    if (list.count == 0) return false;
    std::uint64_t low = 0;  // the candidates are [low, high)
    std::uint64_t high = list.count;
    const std::uint64_t first_key = key_at(keys, 0);
    const std::uint64_t last_key = key_at(keys, high - 1);
    if (key == first_key || key == last_key) return true;
    // On a sorted body the key lies strictly between the two ends; on a
    // damaged one this may give a wrong "no", never a bad index.
    if (key < first_key || key > last_key || high <= 2) return false;
    ++low;
    --high;
    // The keys of a list are SHA-1 prefixes, spread evenly: one slope (entries
    // per key unit) over the whole list places the first probe within about
    // sqrt(n) entries and each step from a probe much closer, so that a lookup
    // touches about two pages of even a billion-entry list.
    const double slope =
        static_cast<double>(list.count - 1) / static_cast<double>(last_key - first_key);
    double estimate = static_cast<double>(key - first_key) * slope;
    const auto index_of = [&](double at) {
        if (at >= static_cast<double>(high - 1)) return high - 1;
        if (at > static_cast<double>(low)) return static_cast<std::uint64_t>(at);
        return low;
    };
    for (int round = 0; round < kInterpolationRounds && low < high; ++round) {
        const std::uint64_t probe_index = index_of(estimate);
        const std::uint64_t probe = key_at(keys, probe_index);
        if (probe == key) return true;
        if (probe < key) {
            low = probe_index + 1;
            estimate =
                static_cast<double>(probe_index) + static_cast<double>(key - probe) * slope + 1.0;
        } else {
            high = probe_index;
            estimate =
                static_cast<double>(probe_index) - static_cast<double>(probe - key) * slope - 1.0;
        }
        // Within an entry of the probe: the gallop below settles it.
        if (estimate - static_cast<double>(probe_index) < 2.0 &&
            static_cast<double>(probe_index) - estimate < 2.0)
            break;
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

}  // namespace pwd_policy_blocklist::detail

using pwd_policy_blocklist::detail::contains_key;
using pwd_policy_blocklist::detail::password_key;

extern "C" {

PWD_BLOCKLIST_API int pwd_blocklist_open(const char *path, pwd_blocklist **out) {
    if (out != nullptr) *out = nullptr;
    if (path == nullptr || out == nullptr) return EINVAL;
    const pwd_policy_blocklist::detail::Descriptor fd(
        ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (fd.get() < 0) return errno;
    return pwd_policy_blocklist::detail::map_list(fd.get(), out);
}

PWD_BLOCKLIST_API int pwd_blocklist_contains(const pwd_blocklist *list, const char *password,
                                             size_t len) {
    if (list == nullptr || password == nullptr) return -1;
    const auto *bytes = reinterpret_cast<const unsigned char *>(password);
    if (contains_key(*list, password_key(bytes, len, false))) return 1;
    bool has_capital = false;
    for (size_t i = 0; i < len && !has_capital; ++i)
        has_capital = bytes[i] >= 'A' && bytes[i] <= 'Z';
    if (has_capital && contains_key(*list, password_key(bytes, len, true))) return 1;
    return 0;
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
