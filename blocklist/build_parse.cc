// SPDX-License-Identifier: Apache-2.0
// Parse: input lines to keys, and the budget's size from its text.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string_view>

#include "build_steps.h"
#include "errno_text.h"
#include "list_format.h"
#include "parse_decimal.h"
#include "wiped_buffer.h"

namespace pwd_policy::blocklist {
namespace detail {

// The ErrnoText temporary lives until the returned string has been built from its text.
std::string errno_text(int error) {
    return pwd_policy::detail::ErrnoText(error).c_str();
}

// Fills up to size bytes; fewer only at the end of the file. -1 on error.
ssize_t read_full(int fd, void *data, std::size_t size, off_t *offset) {
    auto *bytes = static_cast<unsigned char *>(data);
    std::size_t done = 0;
    // A pipe may give less than was asked for long before its end, so the loop goes on until the
    // buffer is full or a read gives 0. Callers rely on this: a short count means the end of the
    // file.
    while (done < size) {
        const ssize_t got = offset != nullptr ? ::pread(fd, bytes + done, size - done,
                                                        *offset + static_cast<off_t>(done))
                                              : ::read(fd, bytes + done, size - done);
        // A signal that interrupts the call before it has moved any data is no error; the same
        // read is made again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    // The caller's offset moves only on success, by the bytes read, so the next call goes on where
    // this one stopped. With a null offset the descriptor's own position does that work.
    if (offset != nullptr) *offset += static_cast<off_t>(done);
    return static_cast<ssize_t>(done);
}

namespace {

// Indexed by an unsigned byte, so 256 entries need no range check. parse_line takes a negative
// entry to mean that the byte is no hex digit.
constexpr signed char kHexValue[256] = {
#define X16 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1
    X16, X16, X16, 0,  1,  2,  3,  4,  5,  6,  7,   8,   9,   -1,  -1,  -1,  -1,  -1,  -1,  -1, 10,
    11,  12,  13,  14, 15, -1, -1, -1, -1, -1, -1,  -1,  -1,  -1,  X16, -1,  10,  11,  12,  13, 14,
    15,  -1,  -1,  -1, -1, -1, -1, -1, -1, -1, X16, X16, X16, X16, X16, X16, X16, X16, X16,
#undef X16
};

}  // namespace

// Turns one line, without its newline, into at most two keys. key is set only with kKey, and
// problem only with kBad, where it points to a string literal that read_input puts after the file
// name and line number. Hash lines leave folded as the caller set it.
KeyBuilder::LineVerdict KeyBuilder::parse_line(const unsigned char *line, std::size_t size,
                                               bool &in_header, std::uint64_t &key, bool &folded,
                                               std::uint64_t &folded_key, const char *&problem) {
    // One carriage return is dropped, so files with CRLF line ends give the same keys as files
    // with LF. A line that is empty after that is skipped and leaves in_header as it was.
    if (size > 0 && line[size - 1] == '\r') --size;
    if (size == 0) return LineVerdict::kSkip;
    if (options_.format == InputFormat::kLines) {
        constexpr std::string_view kCommentHeader = "#!comment";
        if (in_header && size >= kCommentHeader.size() &&
            std::memcmp(line, kCommentHeader.data(), kCommentHeader.size()) == 0)
            return LineVerdict::kSkip;
        // The first line that is neither empty nor a comment ends the header, so a later line that
        // starts with "#!comment" is taken as a password.
        in_header = false;
        if (std::memchr(line, '\0', size) != nullptr) {
            problem = "the line holds a NUL byte";
            return LineVerdict::kBad;
        }
        if (size > kMaxPasswordLine) {
            problem = "the line is longer than 255 bytes, the longest password taken";
            return LineVerdict::kBad;
        }
        key = detail::password_key(line, size, false);
        // A lookup folds the password it is given, not the list: a listed
        // "Afghanistan's" must also match "afghanistan's", so the folded
        // form is listed beside it. Hashes are taken as they are.
        folded = false;
        // The scan stops at the first ASCII capital. "abc1" gives one key, "Abc1" gives two; a
        // folded form that is listed by itself as well goes away with the other repeats when the
        // keys are sorted.
        for (std::size_t i = 0; i < size && !folded; ++i) folded = line[i] >= 'A' && line[i] <= 'Z';
        if (folded) folded_key = detail::password_key(line, size, true);
        return LineVerdict::kKey;
    }
    constexpr std::size_t kHexDigits = 40;
    std::uint64_t prefix = 0;
    // The size test comes first, so the colon is not looked for past the end of a short line.
    bool hex_ok = size > kHexDigits && line[kHexDigits] == ':';
    for (std::size_t i = 0; hex_ok && i < kHexDigits; ++i) {
        const signed char value = kHexValue[line[i]];
        hex_ok = value >= 0;
        // The first 16 digits, 4 bits each, fill the 64-bit key; the other 24 are only checked.
        // The mask keeps a negative table value from setting every bit, though such a line is
        // refused below anyway.
        if (i < 16) prefix = (prefix << 4) | static_cast<std::uint64_t>(value & 0xf);
    }
    if (!hex_ok) {
        problem = "expected SHA1HEX:COUNT (40 hex digits, a colon, a decimal count)";
        return LineVerdict::kBad;
    }
    const std::size_t digits = size - kHexDigits - 1;
    if (digits == 0 || digits > 20) {
        problem = "the count is missing or longer than 20 digits";
        return LineVerdict::kBad;
    }
    const std::string_view count_text(reinterpret_cast<const char *>(line) + kHexDigits + 1,
                                      digits);
    if (count_text.find_first_not_of("0123456789") != std::string_view::npos) {
        problem = "the count is not a decimal number";
        return LineVerdict::kBad;
    }
    // Any count a 64-bit number holds: the twenty digits allowed are its width.
    std::uint64_t count = 0;
    for (const char digit : count_text) {
        const auto value = static_cast<std::uint64_t>(digit - '0');
        // Tests before multiplying, as the product could wrap. With count at 1844674407370955161 a
        // last digit of 5 passes and gives UINT64_MAX, while a 6 makes the limit
        // 1844674407370955160 and is refused.
        if (count > (UINT64_MAX - value) / 10) {
            problem = "the count is too large";
            return LineVerdict::kBad;
        }
        count = count * 10 + value;
    }
    // A well-formed hash that was seen too rarely is counted in the summary and left out; it is
    // not a bad line.
    if (count < options_.min_count) {
        ++summary_.below_min_count;
        return LineVerdict::kSkip;
    }
    key = prefix;
    return LineVerdict::kKey;
}

namespace {

// The buffer a whole input fits in, as its size says now (a pipe's is
// unknown: the full size).
std::size_t first_buffer_size(int fd) noexcept {
    constexpr std::size_t kSmallest = 4096;
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0 ||
        static_cast<std::uint64_t>(info.st_size) >= kInputBufferSize)
        return kInputBufferSize;
    // The extra byte lets the first read come back short, which is how read_input sees the end. A
    // file of 5000 bytes gets 5001, reads 5000 and is done in one round; an exact fit would need
    // another read.
    return std::max(kSmallest, static_cast<std::size_t>(info.st_size) + 1);
}

}  // namespace

// Reads the input in buffers, gives each complete line to parse_line and its keys to add_key, and
// moves an unfinished line to the buffer's start for the next round. Line numbers and the header
// state start anew with each input, while the keys and the summary go on across inputs.
bool KeyBuilder::read_input(const std::string &name, std::string &error) {
    const bool from_stdin = name == "-";
    const std::string shown = from_stdin ? "(standard input)" : name;
    Fd owned;
    int fd = STDIN_FILENO;
    if (!from_stdin) {
        owned = Fd(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
        if (owned.get() < 0) {
            error = "cannot open " + name + ": " + errno_text(errno);
            return false;
        }
        fd = owned.get();
    }
    // Reserved once for the whole budget, so that push_back does not grow the vector by
    // reallocation and hold two copies of the keys.
    if (keys_.capacity() < capacity_) keys_.reserve(capacity_);
    // Lines may hold passwords: the buffer is wiped when the input is done.
    // A small file gets a buffer of its own size (it is wiped whole, and a
    // megabyte for a few lines cost most of such a build); a line that
    // outgrows it, as in a file still being written, gets the full size.
    pwd_policy::detail::WipedHeapBuffer buffer(first_buffer_size(fd));
    if (!buffer.valid()) throw std::bad_alloc();

    std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
    std::uint64_t line_number = 0;
    bool in_header = true;
    bool at_end = false;
    while (!at_end) {
        const ssize_t got = read_full(fd, buffer.bytes() + held, buffer.size() - held, nullptr);
        if (got < 0) {
            error = "cannot read " + shown + ": " + errno_text(errno);
            return false;
        }
        // read_full fills the space unless the file ends, so a short read marks the last round.
        at_end = static_cast<std::size_t>(got) < buffer.size() - held;
        const std::size_t filled = held + static_cast<std::size_t>(got);
        std::size_t start = 0;
        for (;;) {
            const auto *newline = static_cast<const unsigned char *>(
                std::memchr(buffer.bytes() + start, '\n', filled - start));
            std::size_t end = 0;
            if (newline != nullptr) {
                end = static_cast<std::size_t>(newline - buffer.bytes());
            } else if (at_end && start < filled) {
                end = filled;  // a last line without its line end
            } else {
                break;
            }
            ++line_number;
            ++summary_.lines;
            std::uint64_t key = 0, folded_key = 0;
            bool folded = false;
            const char *problem = nullptr;
            switch (parse_line(buffer.bytes() + start, end - start, in_header, key, folded,
                               folded_key, problem)) {
                case LineVerdict::kKey:
                    if (!add_key(key, error)) return false;
                    if (folded && !add_key(folded_key, error)) return false;
                    break;
                case LineVerdict::kSkip:
                    break;
                case LineVerdict::kBad: {
                    std::string where = shown + ":" + std::to_string(line_number) + ": " + problem;
                    if (!options_.skip_bad) {
                        error = std::move(where);
                        return false;
                    }
                    // Bad lines are all counted, but only the first one's place and problem are
                    // kept.
                    if (summary_.bad_lines++ == 0) summary_.first_bad = std::move(where);
                    break;
                }
            }
            if (summary_.lines % kProgressEvery == 0) report(BuildPhase::kReading);
            start = end + 1;
            // After a last line without a newline start is filled + 1, so this must stop the loop
            // before filled - start is computed again, which would wrap.
            if (start >= filled) break;
        }
        held = start < filled ? filled - start : 0;
        // A line fills the whole buffer, so start is 0 and the copy can begin at the first byte.
        // The read also filled its space, so at_end is false and the loop goes on with the larger
        // buffer.
        if (held == buffer.size() && buffer.size() < kInputBufferSize) {
            pwd_policy::detail::WipedHeapBuffer larger(kInputBufferSize);
            if (!larger.valid()) throw std::bad_alloc();
            std::memcpy(larger.bytes(), buffer.bytes(), held);
            buffer.swap(larger);
            continue;
        }
        if (held == buffer.size()) {
            error = shown + ":" + std::to_string(line_number + 1) + ": the line is longer than " +
                    std::to_string(buffer.size()) + " bytes";
            return false;
        }
        // The areas may overlap when the unfinished line is longer than what precedes it, hence
        // memmove.
        if (held > 0) std::memmove(buffer.bytes(), buffer.bytes() + start, held);
    }
    return true;
}

}  // namespace detail

std::optional<std::size_t> parse_memory_size(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    unsigned shift = 0;
    switch (text.back()) {
        case 'K':
        case 'k':
            shift = 10;
            break;
        case 'M':
        case 'm':
            shift = 20;
            break;
        case 'G':
        case 'g':
            shift = 30;
            break;
        default:
            break;
    }
    if (shift != 0) text.remove_suffix(1);
    if (text.empty()) return std::nullopt;
    // The limit is taken before the shift, so that no bit is lost by it. "4M" parses as 4 and
    // gives 4 << 20 = 4194304.
    const std::uint64_t largest = static_cast<std::uint64_t>(SIZE_MAX) >> shift;
    const auto parsed = pwd_policy::detail::parse_decimal(
        text, 0, static_cast<std::int64_t>(std::min<std::uint64_t>(largest, INT64_MAX)));
    if (!parsed) return std::nullopt;
    auto value = static_cast<std::uint64_t>(*parsed);
    value <<= shift;
    if (value < kMinimumMemory) return std::nullopt;
    return static_cast<std::size_t>(value);
}

}  // namespace pwd_policy::blocklist
