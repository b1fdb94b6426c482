// SPDX-License-Identifier: Apache-2.0
// Any bytes as a list file: open either refuses them with EINVAL or maps
// them, and every lookup ends with 0 or 1. When the body happens to be
// sorted, every key in it is found and its neighbours are not.
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "list_format.h"
#include "mapped_list.h"
#include "pwd_policy_blocklist.h"

namespace {

namespace detail = pwd_policy::blocklist::detail;

int file_of(const uint8_t *data, size_t size) {
    const int fd = ::memfd_create("blocklist-fuzz", MFD_CLOEXEC);
    if (fd < 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::write(fd, data + done, size - done);
        if (wrote <= 0) std::abort();
        done += static_cast<size_t>(wrote);
    }
    return fd;
}

void check_sorted_body(const pwd_blocklist &list) {
    for (uint64_t i = 1; i < list.count; ++i)
        if (detail::load_be64(list.keys + 8 * i) <= detail::load_be64(list.keys + 8 * (i - 1)))
            return;
    for (uint64_t i = 0; i < list.count; ++i) {
        const uint64_t key = detail::load_be64(list.keys + 8 * i);
        if (!detail::contains_key(list, key)) std::abort();
        const uint64_t above = key + 1;
        const bool above_listed =
            i + 1 < list.count && detail::load_be64(list.keys + 8 * (i + 1)) == above;
        if (above != 0 && detail::contains_key(list, above) != above_listed) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const int fd = file_of(data, size);
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    pwd_blocklist *list = nullptr;
    const int result = pwd_blocklist_open(path.c_str(), &list);
    ::close(fd);
    if (result != 0) {
        if (result != EINVAL || list != nullptr) std::abort();
        return 0;
    }
    if (pwd_blocklist_size(list) != (size - detail::kHeaderSize) / 8) std::abort();
    // Passwords cut from the input itself, capitals and all.
    for (size_t length = 0; length <= 24 && length <= size; length += 6) {
        const int answer = pwd_blocklist_contains(
            list, reinterpret_cast<const char *>(data + size - length), length);
        if (answer != 0 && answer != 1) std::abort();
    }
    if (pwd_blocklist_contains(list, "Password1", 9) < 0) std::abort();
    check_sorted_body(*list);
    pwd_blocklist_close(list);
    return 0;
}
