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
// keys read back from the body.
#include <openssl/sha.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "ascii_case.h"
#include "fenced_text.h"
#include "list_format.h"
#include "mapped_list.h"
#include "model_keys.h"
#include "model_sha1.h"
#include "pwd_policy_blocklist.h"

namespace {

namespace detail = pwd_policy::blocklist::detail;

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

// One memfd serves every input: each input truncates it to its own size and
// writes its bytes over it, and the library opens it again by path, so that
// each open sees a file of exactly this input's bytes (its size from fstat,
// its pages mapped anew). A memfd made and freed per input cost a third of
// the kernel's share of a run.
const char *file_of(const unsigned char *data, size_t size) {
    static const int fd = ::memfd_create("blocklist-fuzz", MFD_CLOEXEC);
    static char path[32];
    if (fd < 0) std::abort();
    if (path[0] == '\0') std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) std::abort();
    size_t done = 0;
    while (done < size) {
        const ssize_t wrote = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (wrote <= 0) std::abort();
        done += static_cast<size_t>(wrote);
    }
    return path;
}

uint64_t read_be64(const unsigned char *bytes) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value = value << 8 | bytes[i];
    return value;
}

void put_be(unsigned char *out, uint64_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) *out++ = static_cast<unsigned char>(value >> (8 * i));
}

uint64_t key_of(std::string_view password) {
    unsigned char digest[SHA_DIGEST_LENGTH];
    pwd_policy_fuzz::model_sha1(password.data(), password.size(), digest);
    return pwd_policy_fuzz::model_key(digest);
}

// Buffers every input reuses (their capacity stays): the body's keys as the
// model reads them, the keys a made list holds, the file it writes, a
// password's variant and its folded form, and the fenced copy a lookup is
// given.
std::vector<uint64_t> body_keys;
std::vector<uint64_t> made_keys;
std::vector<unsigned char> made_file;
std::string variant;
std::string lower;
pwd_policy_fuzz::FencedText fenced;

void read_body(const unsigned char *body, uint64_t count) {
    body_keys.resize(count);
    for (uint64_t i = 0; i < count; ++i) body_keys[i] = read_be64(body + 8 * i);
}
// The answers of one list, checked together once its lookups are done: each
// beside the keys the model asks the body for (the password's, and its
// folded form's when it held capitals). One linear scan of the body then
// marks which of those keys it holds.
struct Expected {
    uint64_t key;
    uint64_t folded_key;
    bool has_folded;
    int answer;
    const char *what;  // the finding when the answer is not the model's
};
std::vector<Expected> expected;
std::vector<uint64_t> wanted;     // every key asked for, ascending, each once
std::vector<unsigned char> held;  // held[i]: the body holds wanted[i]

void expect_key(uint64_t key, int answer, const char *what) {
    expected.push_back({key, 0, false, answer, what});
}

void expect_password(std::string_view password, int answer) {
    lower.assign(password);
    const bool has_folded = pwd_policy_fuzz::fold(lower);
    expected.push_back({key_of(password), has_folded ? key_of(lower) : 0, has_folded, answer,
                        "a lookup differs from the search of the body"});
}

bool body_holds(uint64_t key) {
    const auto at = std::lower_bound(wanted.begin(), wanted.end(), key);
    return held[static_cast<size_t>(at - wanted.begin())] != 0;
}

// Every expected answer against the scan of the body; only for a strictly
// ascending body, which the list's search may assume.
void check_expected() {
    wanted.clear();
    for (const Expected &e : expected) {
        wanted.push_back(e.key);
        if (e.has_folded) wanted.push_back(e.folded_key);
    }
    pwd_policy_fuzz::sort_unique_keys(wanted);
    pwd_policy_fuzz::scan_body(body_keys.data(), body_keys.size(), wanted, held);
    for (const Expected &e : expected) {
        const bool listed = body_holds(e.key) || (e.has_folded && body_holds(e.folded_key));
        if (e.answer != (listed ? 1 : 0)) fail(e.what);
    }
    expected.clear();
}

// Whether the keys read back are strictly ascending, as the list's search
// may assume.
bool strictly_ascending(const std::vector<uint64_t> &keys) {
    return std::adjacent_find(keys.begin(), keys.end(), std::greater_equal<uint64_t>()) ==
           keys.end();
}

// Opens the bytes as a list; null when refused (then EINVAL is the answer).
pwd_blocklist *open_bytes(const unsigned char *data, size_t size) {
    pwd_blocklist *list = nullptr;
    const int result = pwd_blocklist_open(file_of(data, size), &list);
    if (result != 0) {
        if (result != EINVAL || list != nullptr) fail("a refusal other than EINVAL");
        return nullptr;
    }
    return list;
}

void check_lookup(const pwd_blocklist *list, std::string_view password, bool exact) {
    // The password alone in a fenced buffer, without a terminator.
    const int answer = pwd_blocklist_contains(list, fenced.put(password), password.size());
    if (answer != 0 && answer != 1) fail("a lookup answered neither 0 nor 1");
    if (exact) expect_password(password, answer);
}

// The password as given, upper-cased and lower-cased (each when it differs
// from the forms before it: the same lookup twice checks nothing more).
void check_cases(const pwd_blocklist *list, std::string_view password, bool exact) {
    check_lookup(list, password, exact);
    variant.assign(password);
    const bool raised = pwd_policy_fuzz::raise(variant);
    if (raised) check_lookup(list, variant, exact);
    variant.assign(password);
    // Folded, it differs from the password when that held capitals, and then
    // from the raised form too.
    if (pwd_policy_fuzz::fold(variant)) check_lookup(list, variant, exact);
}

// The header, made here: magic, version 1, key kind 1, count, reserved zero
// and the first 32 bits of the SHA-1 of the 28 bytes before the checksum.
void put_header(unsigned char *header, uint64_t count) {
    std::memcpy(header, "PWBLIST\n", 8);
    put_be(header + 8, 1, 4);
    put_be(header + 12, 1, 4);
    put_be(header + 16, count, 8);
    put_be(header + 24, 0, 4);
    unsigned char digest[SHA_DIGEST_LENGTH];
    pwd_policy_fuzz::model_sha1(header, 28, digest);
    std::memcpy(header + 28, digest, 4);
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
    std::string_view lines[kMostLines];
    size_t line_count = 0;
    const std::string_view text(reinterpret_cast<const char *>(data) + 1, size - 1);
    for (size_t start = 0; line_count < kMostLines;) {
        const size_t end = std::min(text.find('\n', start), text.size());
        lines[line_count++] = text.substr(start, end - start);
        if (end == text.size()) break;
        start = end + 1;
    }
    made_keys.clear();
    for (size_t i = 0; i < line_count; i += 2) made_keys.push_back(key_of(lines[i]));
    // Filler keys: up to about 250, evenly spread or bunched by the input
    // (eight steps of the search; more keys add only scanning time).
    uint64_t state = 0;
    for (size_t i = 0; i < size; ++i) state = state * 131 + data[i];
    const size_t fillers = static_cast<size_t>(data[0] & 0x7f) * 2;
    const unsigned bunch = (data[0] & 0x80) ? 40 : 0;  // keys crowded into a narrow band
    for (size_t i = 0; i < fillers; ++i) made_keys.push_back(splitmix(state) >> bunch);
    pwd_policy_fuzz::sort_unique_keys(made_keys);
    const std::vector<uint64_t> &keys = made_keys;

    made_file.resize(detail::kHeaderSize + 8 * keys.size());
    put_header(made_file.data(), keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        put_be(made_file.data() + detail::kHeaderSize + 8 * i, keys[i], 8);
    pwd_blocklist *list = open_bytes(made_file.data(), made_file.size());
    if (list == nullptr) fail("a well-made list is refused");
    if (pwd_blocklist_size(list) != keys.size()) fail("the size is not the count of keys");
    read_body(made_file.data() + detail::kHeaderSize, keys.size());
    // The first 8 lines (each lookup is checked by a search of the body).
    for (size_t i = 0; i < line_count && i < 8; ++i) {
        check_cases(list, lines[i], true);
        variant.assign(lines[i]);
        variant.push_back('1');
        check_lookup(list, variant, true);
    }
    // Every key of the body and its neighbours, through the lookup by key.
    for (size_t i = 0; i < keys.size(); i += 1 + keys.size() / 16) {
        if (!detail::contains_key(*list, keys[i])) fail("a key of the body is not found");
        for (const uint64_t near : {keys[i] - 1, keys[i] + 1})
            expect_key(near, detail::contains_key(*list, near) ? 1 : 0,
                       "a neighbour key differs from the search of the body");
    }
    check_expected();
    if (pwd_blocklist_contains(list, nullptr, 0) != -1) fail("a NULL password looked up");
    if (pwd_blocklist_contains(nullptr, "x", 1) != -1) fail("a NULL list looked up");
    pwd_blocklist_close(list);
}

void file_as_given(const uint8_t *data, size_t size) {
    pwd_blocklist *list = open_bytes(data, size);
    if (list == nullptr) return;
    if (size < detail::kHeaderSize || (size - detail::kHeaderSize) % 8 != 0)
        fail("a file that is not the header and whole keys was opened");
    const uint64_t count = (size - detail::kHeaderSize) / 8;
    if (pwd_blocklist_size(list) != count) fail("the size is not the file's key count");
    const auto *body = data + detail::kHeaderSize;
    read_body(body, count);
    const bool exact = strictly_ascending(body_keys);
    // Passwords cut from the input itself, capitals and all.
    for (size_t length = 0; length <= 24 && length <= size; length += 6) {
        const std::string_view password(reinterpret_cast<const char *>(data + size - length),
                                        length);
        check_lookup(list, password, exact);
        variant.assign(password);
        if (pwd_policy_fuzz::raise(variant)) check_lookup(list, variant, exact);
    }
    check_lookup(list, "Password1", exact);
    if (exact) {
        for (uint64_t i = 0; i < count; i += 1 + count / 128) {
            const uint64_t key = body_keys[i];
            if (!detail::contains_key(*list, key)) fail("a key of a sorted body is not found");
            if (key != UINT64_MAX)
                expect_key(key + 1, detail::contains_key(*list, key + 1) ? 1 : 0,
                           "a neighbour key differs from the search of the body");
        }
        check_expected();
    }
    expected.clear();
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
