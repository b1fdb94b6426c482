// SPDX-License-Identifier: Apache-2.0
// Describing and checking list files: the header, and a full check of the keys.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <vector>

#include "build_steps.h"
#include "list_format.h"

namespace pwd_policy::blocklist {
namespace {

using detail::errno_text;
using detail::Fd;
using detail::kHeaderSize;
using detail::kInputBufferSize;
using detail::kKeySize;
using detail::read_full;

// Opens a list file and judges its header before any key is read; the two public checks both start
// here. read_list_info stops after that, while verify_list goes on with the same descriptor and
// walks the keys with the count the header gave. Failures come back as false with a message that
// names the path. The file size and, once the header bytes were read, the header fields are put in
// info even when the header is then refused.
bool open_for_check(const std::string &path, Fd &fd, ListInfo &info, std::string &error) {
    fd = Fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        error = "cannot open " + path + ": " + errno_text(errno);
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = path + " is not a regular file";
        return false;
    }
    info.file_size = static_cast<std::uint64_t>(status.st_size);
    std::array<unsigned char, kHeaderSize> bytes{};
    const ssize_t got = read_full(fd.get(), bytes.data(), bytes.size(), nullptr);
    if (got < 0) {
        error = "cannot read " + path + ": " + errno_text(errno);
        return false;
    }
    // These defaults reach info unchanged when decoding stops before the fields are parsed, as on
    // a bad magic: version 1, kind 1, count 0.
    detail::Header header;
    // A file that shrank under us reads as short as what was read.
    const std::uint64_t size = static_cast<std::size_t>(got) < kHeaderSize
                                   ? static_cast<std::uint64_t>(got)
                                   : info.file_size;
    // A short read of 20 bytes is passed on as size 20 and gives kTooShort, so the zero padding
    // left in the array is never taken for header fields.
    const detail::HeaderFault fault = detail::decode_header(bytes.data(), size, header);
    info.version = header.version;
    info.key_kind = header.key_kind;
    info.count = header.count;
    if (fault != detail::HeaderFault::kOk) {
        error = path + ": " + std::string(detail::describe(fault));
        return false;
    }
    return true;
}

}  // namespace

bool read_list_info(const std::string &path, ListInfo &info, std::string &error) {
    Fd fd;
    return open_for_check(path, fd, info, error);
}

bool verify_list(const std::string &path, ListInfo &info, std::string &error) {
    Fd fd;
    if (!open_for_check(path, fd, info, error)) return false;
    // A whole key count, no more than the body needs.
    const std::uint64_t body = info.count * kKeySize;
    // A list of 3 keys gets a 24-byte window. An empty list still gets room for one key, though
    // the loop below then never runs.
    std::vector<unsigned char> window(
        body < kInputBufferSize ? static_cast<std::size_t>(std::max<std::uint64_t>(body, kKeySize))
                                : kInputBufferSize);
    off_t offset = static_cast<off_t>(kHeaderSize);
    std::uint64_t index = 0;
    std::uint64_t previous = 0;
    while (index < info.count) {
        // The loop never moves offset itself and relies on read_full to advance it from window to
        // window.
        const ssize_t got = read_full(fd.get(), window.data(), window.size(), &offset);
        // Zero bytes means the file ended before count keys were seen, and a remainder means it
        // ended inside a key. The sign is tested first because a negative got would turn into a
        // huge size_t.
        if (got <= 0 || static_cast<std::size_t>(got) % kKeySize != 0) {
            error = path + ": cannot read the keys: " +
                    (got < 0 ? errno_text(errno) : std::string("the file changed while read"));
            return false;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += kKeySize, ++index) {
            const std::uint64_t key = detail::load_be64(window.data() + at);
            // The first key has no predecessor; without the index test a first key of 0 would
            // count as a repeat of the initial previous. Since previous outlives each window,
            // pairs that straddle two windows are compared too. Entries are numbered from 0: keys
            // 5, 9, 9 report entry 2.
            if (index > 0 && key <= previous) {
                error = path + ": entry " + std::to_string(index) +
                        (key == previous ? " repeats the entry before it"
                                         : " is below the entry before it (not sorted)");
                return false;
            }
            previous = key;
        }
    }
    return true;
}

std::string key_kind_name(std::uint32_t key_kind) {
    if (key_kind == detail::kKeyKindSha1Prefix64) return "sha1-64";
    return "unknown (" + std::to_string(key_kind) + ")";
}

}  // namespace pwd_policy::blocklist
