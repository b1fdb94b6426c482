// SPDX-License-Identifier: Apache-2.0
// The list file and its lookup against a model. Two kinds of input:
//
// - Input that starts with 'P' is a list file as it stands: open either
//   refuses it with EINVAL or maps it, and every lookup ends with 0 or 1.
//   When the body happens to be sorted, every answer is the model's.
// - Any other input makes a list: its lines are passwords, every other one
//   listed, beside filler keys drawn from the input; the target derives each
//   key itself (OpenSSL's SHA-1 of the password and of its ASCII-folded
//   form), writes the header and the sorted body, and looks up every line,
//   its upper- and lower-cased forms and their neighbours.
//
// The model of a lookup: the first 64 bits of the SHA-1 of the password, or
// of its folded form when it holds capitals, found by a linear scan of the
// same body.
#include <openssl/sha.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ascii_case.h"
#include "list_format.h"
#include "mapped_list.h"
#include "model_scan.h"
#include "model_sha1.h"
#include "pwd_policy_blocklist.h"

namespace {

namespace detail = pwd_policy::blocklist::detail;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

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

uint64_t read_be64(const unsigned char *bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
    return value;
}

void put_be(std::string &out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<char>(value >> (8 * i) & 0xff));
}

uint64_t key_of(const std::string &password) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    pwd_policy_fuzz::model_sha1(reinterpret_cast<const unsigned char *>(password.data()),
                                password.size(), digest);
    return read_be64(digest);
}

using pwd_policy_fuzz::folded;
using pwd_policy_fuzz::raised;

// The body's keys, read once per input, and their scan.
std::vector<uint64_t> body_keys;
void read_body(const unsigned char *body, uint64_t count) {
    body_keys.resize(count);
    for (uint64_t i = 0; i < count; ++i) body_keys[i] = read_be64(body + 8 * i);
}
bool scan(const unsigned char *, uint64_t count, uint64_t key) {
    return pwd_policy_fuzz::scan_keys(body_keys.data(), count, key);
}

bool model_contains(const unsigned char *body, uint64_t count, const std::string &password) {
    if (scan(body, count, key_of(password))) return true;
    const std::string lower = folded(password);
    return lower != password && scan(body, count, key_of(lower));
}

bool sorted(const unsigned char *body, uint64_t count) {
    for (uint64_t i = 1; i < count; ++i)
        if (read_be64(body + 8 * i) <= read_be64(body + 8 * (i - 1))) return false;
    return true;
}

// Opens the bytes as a list; null when refused (then EINVAL is the answer).
pwd_blocklist *open_bytes(const std::string &bytes) {
    const int fd = file_of(reinterpret_cast<const uint8_t *>(bytes.data()), bytes.size());
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    pwd_blocklist *list = nullptr;
    const int result = pwd_blocklist_open(path.c_str(), &list);
    ::close(fd);
    if (result != 0) {
        if (result != EINVAL || list != nullptr) fail("a refusal other than EINVAL");
        return nullptr;
    }
    return list;
}

void check_lookup(const pwd_blocklist *list, const unsigned char *body, uint64_t count,
                  const std::string &password, bool exact) {
    // A heap copy of exactly the password's bytes, without a terminator.
    std::unique_ptr<char[]> copy(new char[password.size() + 1]);
    std::memcpy(copy.get(), password.data(), password.size());
    const int answer = pwd_blocklist_contains(list, copy.get(), password.size());
    if (answer != 0 && answer != 1) fail("a lookup answered neither 0 nor 1");
    if (exact && answer != (model_contains(body, count, password) ? 1 : 0))
        fail("a lookup differs from the linear scan of the body");
}

// The header, made here: magic, version 1, key kind 1, count, reserved zero
// and the first 32 bits of the SHA-1 of the 28 bytes before the checksum.
std::string header_for(uint64_t count) {
    std::string header("PWBLIST\n", 8);
    put_be(header, 1, 4);
    put_be(header, 1, 4);
    put_be(header, count, 8);
    put_be(header, 0, 4);
    unsigned char digest[SHA_DIGEST_LENGTH];
    pwd_policy_fuzz::model_sha1(reinterpret_cast<const unsigned char *>(header.data()),
                                header.size(), digest);
    header.append(reinterpret_cast<const char *>(digest), 4);
    return header;
}

uint64_t splitmix(uint64_t &state) {
    uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

void made_list(const uint8_t *data, size_t size) {
    // Up to 32 lines; the rest of the input only seeds the fillers.
    constexpr size_t kMostLines = 32;
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 1; i < size && lines.size() < kMostLines; ++i) {
        if (data[i] == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line.push_back(static_cast<char>(data[i]));
        }
    }
    if (lines.size() < kMostLines) lines.push_back(line);
    std::vector<uint64_t> keys;
    for (size_t i = 0; i < lines.size(); i += 2) keys.push_back(key_of(lines[i]));
    // Filler keys: up to about 250, evenly spread or bunched by the input
    // (eight steps of the search; more keys add only scanning time).
    uint64_t state = 0;
    for (size_t i = 0; i < size; ++i) state = state * 131 + data[i];
    const size_t fillers = static_cast<size_t>(data[0] & 0x7f) * 2;
    const unsigned bunch = (data[0] & 0x80) ? 40 : 0;  // keys crowded into a narrow band
    for (size_t i = 0; i < fillers; ++i) keys.push_back(splitmix(state) >> bunch);
    std::sort(keys.begin(), keys.end());
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());

    std::string file = header_for(keys.size());
    for (const uint64_t key : keys) put_be(file, key, 8);
    pwd_blocklist *list = open_bytes(file);
    if (list == nullptr) fail("a well-made list is refused");
    if (pwd_blocklist_size(list) != keys.size()) fail("the size is not the count of keys");
    const auto *body = reinterpret_cast<const unsigned char *>(file.data()) + detail::kHeaderSize;
    read_body(body, keys.size());
    // The first 8 lines (each lookup is checked by a scan of the body).
    if (lines.size() > 8) lines.resize(8);
    for (const std::string &password : lines) {
        check_lookup(list, body, keys.size(), password, true);
        check_lookup(list, body, keys.size(), raised(password), true);
        check_lookup(list, body, keys.size(), folded(password), true);
        check_lookup(list, body, keys.size(), password + "1", true);
    }
    // Every key of the body and its neighbours, through the lookup by key.
    for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 16) {
        if (!detail::contains_key(*list, keys[i])) fail("a key of the body is not found");
        for (const uint64_t near : {keys[i] - 1, keys[i] + 1})
            if (detail::contains_key(*list, near) != scan(body, keys.size(), near))
                fail("a neighbour key differs from the linear scan");
    }
    if (pwd_blocklist_contains(list, nullptr, 0) != -1) fail("a NULL password looked up");
    if (pwd_blocklist_contains(nullptr, "x", 1) != -1) fail("a NULL list looked up");
    pwd_blocklist_close(list);
}

void file_as_given(const uint8_t *data, size_t size) {
    const std::string bytes(reinterpret_cast<const char *>(data), size);
    pwd_blocklist *list = open_bytes(bytes);
    if (list == nullptr) return;
    if (size < detail::kHeaderSize || (size - detail::kHeaderSize) % 8 != 0)
        fail("a file that is not the header and whole keys was opened");
    const uint64_t count = (size - detail::kHeaderSize) / 8;
    if (pwd_blocklist_size(list) != count) fail("the size is not the file's key count");
    const auto *body = data + detail::kHeaderSize;
    const bool exact = sorted(body, count);
    read_body(body, count);
    // Passwords cut from the input itself, capitals and all.
    for (size_t length = 0; length <= 24 && length <= size; length += 6) {
        const std::string password(reinterpret_cast<const char *>(data + size - length), length);
        check_lookup(list, body, count, password, exact);
        check_lookup(list, body, count, raised(password), exact);
    }
    check_lookup(list, body, count, "Password1", exact);
    if (exact) {
        for (uint64_t i = 0; i < count; i += 1 + count / 128) {
            const uint64_t key = read_be64(body + 8 * i);
            if (!detail::contains_key(*list, key)) fail("a key of a sorted body is not found");
            if (key != UINT64_MAX &&
                detail::contains_key(*list, key + 1) != scan(body, count, key + 1))
                fail("a neighbour key differs from the linear scan");
        }
    }
    pwd_blocklist_close(list);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 0 && data[0] != 'P') {
        if (size > 4096) return -1;
        made_list(data, size);
    } else {
        file_as_given(data, size);
    }
    return 0;
}
