// SPDX-License-Identifier: Apache-2.0
// External sort of password keys: sorted runs spilled to unlinked files
// while reading, then a k-way merge (in passes when the budget cannot hold a
// buffer for every run) into the list file.
#include "builder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <new>
#include <queue>
#include <utility>

#include "list_format.h"
#include "unique_fd.h"
#include "wiped_buffer.h"

namespace pwd_policy::blocklist {
namespace {

using detail::kHeaderSize;
using detail::kKeySize;

// Also the limit for one input line, since a line must fit in the buffer whole, and the size of
// verify_list's window.
constexpr std::size_t kInputBufferSize = std::size_t{1} << 20;
// Each run being merged gets at least this much of the budget.
constexpr std::size_t kMinRunBuffer = 4096;
// A power of two, 1048576 lines, counted across all inputs.
constexpr std::uint64_t kProgressEvery = std::uint64_t{1} << 20;

// The text is copied at once, as a later strerror call may overwrite what the pointer refers to.
std::string errno_text(int error) {
    return std::strerror(error);
}

using Fd = pwd_policy::detail::UniqueFd;
using pwd_policy::detail::write_all;

// Fills up to size bytes; fewer only at the end of the file. -1 on error.
ssize_t read_full(int fd, void *data, std::size_t size, off_t *offset) {
    auto *bytes = static_cast<unsigned char *>(data);
    std::size_t done = 0;
    // One read may give less than asked, as from a pipe, so the loop runs until the buffer is full
    // or the file ends. read_input takes a short count as the end of its input.
    while (done < size) {
        const ssize_t got = offset != nullptr ? ::pread(fd, bytes + done, size - done,
                                                        *offset + static_cast<off_t>(done))
                                              : ::read(fd, bytes + done, size - done);
        // Interrupted by a signal before any data came: the same read is tried again.
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return -1;
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    // Moved only when the call succeeds, so after an error the offset still tells where the failed
    // call began.
    if (offset != nullptr) *offset += static_cast<off_t>(done);
    return static_cast<ssize_t>(done);
}

// "list" gives ".", "/list" gives "/" and "/var/lib/list" gives "/var/lib". The root needs its own
// case, since cutting at a slash in place 0 would leave an empty string.
std::string directory_of(const std::string &path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// parse_line looks up each byte as an unsigned value, so 256 entries cover them all, and it takes
// a negative entry as no hex digit.
constexpr signed char kHexValue[256] = {
#define X16 -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1
    X16, X16, X16, 0,  1,  2,  3,  4,  5,  6,  7,   8,   9,   -1,  -1,  -1,  -1,  -1,  -1,  -1, 10,
    11,  12,  13,  14, 15, -1, -1, -1, -1, -1, -1,  -1,  -1,  -1,  X16, -1,  10,  11,  12,  13, 14,
    15,  -1,  -1,  -1, -1, -1, -1, -1, -1, -1, X16, X16, X16, X16, X16, X16, X16, X16, X16,
#undef X16
};

// Used for one build: read_input once per input, then finish once. Keys collect in keys_; when it
// is full they go to a sorted run in runs_. If nothing was spilled the list is written from keys_,
// otherwise from a merge of the runs.
class KeyBuilder {
  public:
    KeyBuilder(const std::string &output, const BuildOptions &options, BuildSummary &summary)
        : output_(output),
          directory_(directory_of(output)),
          options_(options),
          summary_(summary),
          start_(std::chrono::steady_clock::now()) {
        // The whole budget goes to the sort buffer while reading: 16384 bytes hold 16384 / 8 =
        // 2048 keys.
        capacity_ = std::max<std::size_t>(options.memory / sizeof(std::uint64_t), 2);
    }

    bool read_input(const std::string &name, std::string &error);
    bool finish(std::string &error);

  private:
    // kKey means the key was set, kSkip a line that is passed over without being an error, and
    // kBad a line that stops the build unless skip_bad is set.
    enum class LineVerdict { kKey, kSkip, kBad };

    LineVerdict parse_line(const unsigned char *line, std::size_t size, bool &in_header,
                           std::uint64_t &key, const char *&problem);
    bool add_key(std::uint64_t key, std::string &error);
    bool spill(std::string &error);
    bool make_temporary(Fd &fd, std::string &error);
    bool merge_runs(std::vector<Fd> &runs, std::size_t first, std::size_t count, int out_fd,
                    bool big_endian_out, std::uint64_t &written, std::string &error);
    bool write_output(std::string &error);
    // Does nothing without a callback. The callback runs inside the build, so the time it takes is
    // added to the build's.
    void report(BuildPhase phase) {
        if (!options_.progress) return;
        BuildProgress progress;
        progress.phase = phase;
        progress.lines = summary_.lines;
        progress.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        options_.progress(progress);
    }

    // The output name, options and summary are references to the caller's objects, which must
    // outlive the builder.
    const std::string &output_;
    std::string directory_;
    const BuildOptions &options_;
    BuildSummary &summary_;
    // A steady clock, so a change of the system time during a long build does not distort the
    // seconds reported.
    std::chrono::steady_clock::time_point start_;
    std::size_t capacity_ = 0;
    // Keys in the machine's byte order, unsorted and with repeats until spill or write_output
    // sorts them.
    std::vector<std::uint64_t> keys_;
    // Descriptors of unlinked files, each holding sorted keys without repeats. Closing one gives
    // up its run, so they must stay open until merged.
    std::vector<Fd> runs_;
};

// key is valid only with kKey and problem only with kBad. The line comes without its newline and
// is not terminated by a NUL, so every access is bounded by size.
KeyBuilder::LineVerdict KeyBuilder::parse_line(const unsigned char *line, std::size_t size,
                                               bool &in_header, std::uint64_t &key,
                                               const char *&problem) {
    // Lets a file with CRLF line ends give the same keys as one with LF. Only one carriage return
    // goes; any before it belongs to the password.
    if (size > 0 && line[size - 1] == '\r') --size;
    if (size == 0) return LineVerdict::kSkip;
    if (options_.format == InputFormat::kLines) {
        constexpr std::string_view kCommentHeader = "#!comment";
        if (in_header && size >= kCommentHeader.size() &&
            std::memcmp(line, kCommentHeader.data(), kCommentHeader.size()) == 0)
            return LineVerdict::kSkip;
        // Comments count only at the top of an input. The first line that is not empty and not a
        // comment clears the flag, and from then on "#!comment" is a password like any other.
        // Empty lines return earlier and leave the flag set.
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
        return LineVerdict::kKey;
    }
    constexpr std::size_t kHexDigits = 40;
    std::uint64_t prefix = 0;
    // Needs at least 41 bytes before it looks at the colon, so a short line is refused without
    // reading past its end.
    bool hex_ok = size > kHexDigits && line[kHexDigits] == ':';
    for (std::size_t i = 0; hex_ok && i < kHexDigits; ++i) {
        const signed char value = kHexValue[line[i]];
        hex_ok = value >= 0;
        // Sixteen digits of 4 bits make the 64-bit key, the first digit in the highest bits.
        // Digits 17 to 40 are checked but not kept.
        if (i < 16) prefix = (prefix << 4) | static_cast<std::uint64_t>(value & 0xf);
    }
    if (!hex_ok) {
        problem = "expected SHA1HEX:COUNT (40 hex digits, a colon, a decimal count)";
        return LineVerdict::kBad;
    }
    const std::size_t digits = size - kHexDigits - 1;
    // Twenty digits are enough for UINT64_MAX, which is 18446744073709551615. Some numbers of that
    // length are still too large, and the loop below finds them.
    if (digits == 0 || digits > 20) {
        problem = "the count is missing or longer than 20 digits";
        return LineVerdict::kBad;
    }
    std::uint64_t count = 0;
    for (std::size_t i = kHexDigits + 1; i < size; ++i) {
        const unsigned char digit = line[i];
        if (digit < '0' || digit > '9') {
            problem = "the count is not a decimal number";
            return LineVerdict::kBad;
        }
        const std::uint64_t value = digit - '0';
        // Asks whether count * 10 + value would pass UINT64_MAX without computing it. From
        // 1844674407370955161 a digit of 5 fits exactly; for a 6 the limit drops to
        // 1844674407370955160 and the line is bad.
        if (count > (UINT64_MAX - value) / 10) {
            problem = "the count is too large";
            return LineVerdict::kBad;
        }
        count = count * 10 + value;
    }
    // Left out by choice of the options, so it is counted apart from the bad lines and does not
    // stop the build.
    if (count < options_.min_count) {
        ++summary_.below_min_count;
        return LineVerdict::kSkip;
    }
    key = prefix;
    return LineVerdict::kKey;
}

bool KeyBuilder::add_key(std::uint64_t key, std::string &error) {
    // A full buffer is spilled before the new key goes in, so keys_ stays within capacity_ and
    // push_back does not reallocate. If the spill fails the key is not added, and the build ends.
    if (keys_.size() == capacity_ && !spill(error)) return false;
    keys_.push_back(key);
    return true;
}

bool KeyBuilder::make_temporary(Fd &fd, std::string &error) {
    // Run files go beside the output, so the build's temporary space comes from that directory's
    // file system. mkostemp replaces the X's in the string itself.
    std::string name = directory_ + "/.pwd-policy-run.XXXXXX";
    const int raw = ::mkostemp(name.data(), O_CLOEXEC);
    if (raw < 0) {
        error = "cannot create a temporary file in " + directory_ + ": " + errno_text(errno);
        return false;
    }
    ::unlink(name.c_str());  // gone with the descriptor, whatever ends the build
    fd = Fd(raw);
    return true;
}

bool KeyBuilder::spill(std::string &error) {
    std::sort(keys_.begin(), keys_.end());
    // unique removes only neighbours that are equal, so it needs the sort first. Fewer keys then
    // reach the disk: 8, 3, 8 is written as 3, 8. Repeats in different runs are left to
    // merge_runs.
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    Fd run;
    if (!make_temporary(run, error)) return false;
    if (const int write_error =
            write_all(run.get(), keys_.data(), keys_.size() * sizeof(std::uint64_t));
        write_error != 0) {
        error = "cannot write a sorted run in " + directory_ + ": " + errno_text(write_error);
        return false;
    }
    // The run joins runs_ only after it is written in full; on an error its descriptor closes here
    // and the file is gone.
    runs_.push_back(std::move(run));
    ++summary_.runs;
    // The capacity stays, so the next run fills the same memory.
    keys_.clear();
    return true;
}

// Each round fills the buffer behind the held bytes, cuts it into lines at the newlines, and
// carries an unfinished last line over to the next round. The keys go through add_key, which may
// spill to disk in the middle of an input.
bool KeyBuilder::read_input(const std::string &name, std::string &error) {
    const bool from_stdin = name == "-";
    const std::string shown = from_stdin ? "(standard input)" : name;
    // Stays empty for standard input, which is therefore not closed when the method returns.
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
    // The full budget is reserved at the first input; later inputs find it there and go on filling
    // the same buffer.
    if (keys_.capacity() < capacity_) keys_.reserve(capacity_);
    // Lines may hold passwords: the buffer is wiped when the input is done.
    pwd_policy::detail::WipedHeapBuffer buffer(kInputBufferSize);
    if (!buffer.valid()) throw std::bad_alloc();

    std::size_t held = 0;  // bytes of an unfinished line at the buffer's start
    std::uint64_t line_number = 0;
    // Set for each input, so every file may begin with comments of its own.
    bool in_header = true;
    bool at_end = false;
    while (!at_end) {
        const ssize_t got = read_full(fd, buffer.bytes() + held, buffer.size() - held, nullptr);
        if (got < 0) {
            error = "cannot read " + shown + ": " + errno_text(errno);
            return false;
        }
        // With 100 bytes held the read asks for 1048476; fewer than that means the file has ended.
        // A file that ends exactly at the buffer's end takes one more round, which reads 0 bytes.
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
            std::uint64_t key = 0;
            const char *problem = nullptr;
            switch (parse_line(buffer.bytes() + start, end - start, in_header, key, problem)) {
                case LineVerdict::kKey:
                    if (!add_key(key, error)) return false;
                    break;
                case LineVerdict::kSkip:
                    break;
                case LineVerdict::kBad: {
                    std::string where = shown + ":" + std::to_string(line_number) + ": " + problem;
                    if (!options_.skip_bad) {
                        error = std::move(where);
                        return false;
                    }
                    // The place is kept for the first bad line alone, while the count goes on.
                    if (summary_.bad_lines++ == 0) summary_.first_bad = std::move(where);
                    break;
                }
            }
            if (summary_.lines % kProgressEvery == 0) report(BuildPhase::kReading);
            start = end + 1;
            // Keeps filled - start from wrapping: a last line without a newline leaves start one
            // past filled.
            if (start >= filled) break;
        }
        held = start < filled ? filled - start : 0;
        // No newline in a full buffer: the line cannot be completed, and the next read would have
        // no room. The number is one more than line_number because this line has not been counted.
        if (held == buffer.size()) {
            error = shown + ":" + std::to_string(line_number + 1) + ": the line is longer than " +
                    std::to_string(buffer.size()) + " bytes";
            return false;
        }
        // Source and target can overlap when the held part is long, which memmove allows and
        // memcpy does not.
        if (held > 0) std::memmove(buffer.bytes(), buffer.bytes() + start, held);
    }
    return true;
}

// One run being merged: a window of its keys read with pread.
struct RunCursor {
    // A descriptor borrowed from runs_, which keeps it open during the merge.
    int fd = -1;
    off_t offset = 0;
    std::vector<std::uint64_t> window;
    // window[next] is the run's key now in the heap; entries from filled on are not valid.
    std::size_t next = 0;
    std::size_t filled = 0;

    // false at the end of the run; -1 in error on a read error.
    bool refill(int &error) {
        const ssize_t got =
            read_full(fd, window.data(), window.size() * sizeof(std::uint64_t), &offset);
        if (got < 0) {
            // A nonzero errno marks a failed read. At the end of the run the result is false as
            // well, but error is left alone.
            error = errno;
            return false;
        }
        filled = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        next = 0;
        return filled > 0;
    }
};

// Merges count sorted runs, from first on, into out_fd without repeats, and sets written to the
// number of keys put out. Runs that feed another merge are written in the machine's byte order, as
// RunCursor reads them back directly; the list itself takes big-endian keys. For 7 runs and
// 1048576 bytes a window is 1048576 / 8 / 8 = 16384 keys.
bool KeyBuilder::merge_runs(std::vector<Fd> &runs, std::size_t first, std::size_t count, int out_fd,
                            bool big_endian_out, std::uint64_t &written, std::string &error) {
    // The budget is shared by one window per run and the output window.
    const std::size_t window_keys =
        std::max<std::size_t>(options_.memory / (count + 1) / sizeof(std::uint64_t),
                              kMinRunBuffer / sizeof(std::uint64_t));
    std::vector<RunCursor> cursors(count);
    using Head = std::pair<std::uint64_t, std::size_t>;  // key, cursor
    std::priority_queue<Head, std::vector<Head>, std::greater<>> heads;
    int read_error = 0;
    for (std::size_t i = 0; i < count; ++i) {
        cursors[i].fd = runs[first + i].get();
        cursors[i].window.resize(window_keys);
        // A run with no keys puts nothing in the heap and so takes no part.
        if (cursors[i].refill(read_error)) heads.emplace(cursors[i].window[0], i);
        if (read_error != 0) break;
    }
    std::vector<unsigned char> out(window_keys * kKeySize);
    std::size_t out_used = 0;
    bool have_last = false;
    std::uint64_t last = 0;
    written = 0;
    while (!heads.empty() && read_error == 0) {
        // A copy, because pop removes the element that top refers to.
        const auto [key, index] = heads.top();
        heads.pop();
        RunCursor &cursor = cursors[index];
        // The window is read again only when its last key has been taken; refill sets next to 0,
        // so the same index expression holds in both cases. This comes before the repeat test,
        // whose continue would otherwise lose the rest of the run.
        if (++cursor.next < cursor.filled || cursor.refill(read_error))
            heads.emplace(cursor.window[cursor.next], index);
        // Keys come out in ascending order, so a repeat follows its equal directly. A first key of
        // 0 would match the initial last, which is why have_last is tested too.
        if (have_last && key == last) continue;
        have_last = true;
        last = key;
        if (big_endian_out)
            detail::store_be64(key, out.data() + out_used);
        else
            std::memcpy(out.data() + out_used, &key, kKeySize);
        out_used += kKeySize;
        ++written;
        // The size is a whole number of keys, so out_used meets it exactly.
        if (out_used == out.size()) {
            if (const int write_error = write_all(out_fd, out.data(), out_used); write_error != 0) {
                error = "cannot write: " + errno_text(write_error);
                return false;
            }
            out_used = 0;
        }
    }
    // The loop also ends on a read error with keys left over, so this must be tested before the
    // last write and before success is returned.
    if (read_error != 0) {
        error = "cannot read a sorted run: " + errno_text(read_error);
        return false;
    }
    if (const int write_error = out_used > 0 ? write_all(out_fd, out.data(), out_used) : 0;
        write_error != 0) {
        error = "cannot write: " + errno_text(write_error);
        return false;
    }
    return true;
}

bool KeyBuilder::finish(std::string &error) {
    // The rest of the buffer becomes the last run, but only if there are others. A small input
    // thus stays in memory and needs no run file.
    if (!runs_.empty() && !keys_.empty() && !spill(error)) return false;
    if (!runs_.empty()) {
        // The sort buffer's memory goes to the merge windows.
        std::vector<std::uint64_t>().swap(keys_);
        report(BuildPhase::kMerging);
        // One buffer's share is kept for the output: 65536 bytes give 65536 / 4096 - 1 = 15 runs
        // at a time. At least 2, since merging single runs would not make their number smaller.
        const std::size_t fan_in = std::max<std::size_t>(options_.memory / kMinRunBuffer - 1, 2);
        while (runs_.size() > fan_in) {
            Fd merged;
            if (!make_temporary(merged, error)) return false;
            std::uint64_t written = 0;
            if (!merge_runs(runs_, 0, fan_in, merged.get(), false, written, error)) {
                error = "merging sorted runs in " + directory_ + ": " + error;
                return false;
            }
            // The merged runs' descriptors close here, which frees their disk space. The new run
            // goes to the back, so the others are merged before it is read again: with a fan-in of
            // 15, 40 runs become 26, then 12.
            runs_.erase(runs_.begin(), runs_.begin() + static_cast<long>(fan_in));
            runs_.push_back(std::move(merged));
        }
    }
    const bool ok = write_output(error);
    report(BuildPhase::kDone);
    return ok;
}

// Builds the list under a temporary name in the output's directory and renames it over the old
// one, so other processes see the old list or the complete new one. The rename needs both names on
// one file system.
bool KeyBuilder::write_output(std::string &error) {
    std::string temporary = output_ + ".XXXXXX";
    const int raw = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (raw < 0) {
        error = "cannot create a temporary file beside " + output_ + ": " + errno_text(errno);
        return false;
    }
    Fd fd(raw);
    // Unlinks the temporary on every return before the rename succeeds. It refers to the string
    // above, which is declared earlier and so outlives it.
    struct Remove {
        const std::string &path;
        bool keep = false;
        ~Remove() {
            if (!keep) ::unlink(path.c_str());
        }
    } remove{temporary};

    // Keeps the header's place: the number of entries is known only after repeats are dropped.
    const std::array<unsigned char, kHeaderSize> placeholder{};
    if (const int write_error = write_all(fd.get(), placeholder.data(), placeholder.size());
        write_error != 0) {
        error = "cannot write " + temporary + ": " + errno_text(write_error);
        return false;
    }
    std::uint64_t count = 0;
    if (runs_.empty()) {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        // Turns the sorted keys into big-endian bytes in place, so no second buffer is needed. It
        // has to come after the sort, which compares them as numbers.
        for (std::uint64_t &key : keys_) {
            unsigned char bytes[kKeySize];
            detail::store_be64(key, bytes);
            std::memcpy(&key, bytes, kKeySize);
        }
        if (const int write_error = write_all(fd.get(), keys_.data(), keys_.size() * kKeySize);
            write_error != 0) {
            error = "cannot write " + temporary + ": " + errno_text(write_error);
            return false;
        }
        count = keys_.size();
    } else if (!merge_runs(runs_, 0, runs_.size(), fd.get(), true, count, error)) {
        error = "writing " + temporary + ": " + error;
        return false;
    }
    detail::Header header;
    header.count = count;
    const auto header_bytes = detail::encode_header(header);
    // The real header replaces the placeholder at offset 0. mkostemp creates the file for its
    // owner alone, so the mode is opened to readers here. The fsync comes before the rename, so
    // the new name does not reach the disk ahead of the contents.
    if (::pwrite(fd.get(), header_bytes.data(), header_bytes.size(), 0) !=
            static_cast<ssize_t>(header_bytes.size()) ||
        ::fchmod(fd.get(), 0644) != 0 || ::fsync(fd.get()) != 0) {
        error = "cannot write " + temporary + ": " + errno_text(errno);
        return false;
    }
    fd.reset();
    if (::rename(temporary.c_str(), output_.c_str()) != 0) {
        error = "cannot rename " + temporary + " to " + output_ + ": " + errno_text(errno);
        return false;
    }
    // The temporary name no longer exists after the rename, so there is nothing left to unlink.
    remove.keep = true;
    // The rename itself reaches the disk with the directory.
    const Fd directory(::open(directory_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A directory that cannot be opened or synced does not fail the build, as the new list is
    // already in place.
    if (directory.get() >= 0) ::fsync(directory.get());
    summary_.entries = count;
    return true;
}

// Shared by read_list_info and verify_list. info is filled before the header's fault is tested, so
// a caller can still show the size and the header fields of a list that is refused.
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
    // Read from the descriptor's position, the start of the file. verify_list later reads by an
    // offset of its own and does not depend on where this stops.
    const ssize_t got = read_full(fd.get(), bytes.data(), bytes.size(), nullptr);
    if (got < 0) {
        error = "cannot read " + path + ": " + errno_text(errno);
        return false;
    }
    detail::Header header;
    // A file that shrank under us reads as short as what was read.
    const std::uint64_t size = static_cast<std::size_t>(got) < kHeaderSize
                                   ? static_cast<std::uint64_t>(got)
                                   : info.file_size;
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

// The inputs are read in order into one builder, so together they make a single list. The first
// error ends the build.
bool build_list(const std::vector<std::string> &inputs, const std::string &output,
                const BuildOptions &options, BuildSummary &summary, std::string &error) {
    summary = BuildSummary{};
    if (inputs.empty() || output.empty()) {
        error = "no input or no output named";
        return false;
    }
    if (options.memory < kMinimumMemory) {
        error = "the memory budget is below 16K";
        return false;
    }
    // Turns a failed allocation, of the sort buffer or any other, into an error text; unwinding
    // destroys the builder and closes its runs.
    try {
        KeyBuilder builder(output, options, summary);
        for (const std::string &input : inputs)
            if (!builder.read_input(input, error)) return false;
        return builder.finish(error);
    } catch (const std::bad_alloc &) {
        error = "out of memory; give a smaller --memory";
        return false;
    }
}

std::optional<std::size_t> parse_memory_size(std::string_view text) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    // Stays 0 without a suffix, which also tells whether a letter has to be cut off. K, M and G
    // stand for powers of 1024.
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
    // Refuses a suffix alone, such as "K".
    if (text.empty()) return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : text) {
        if (digit < '0' || digit > '9') return std::nullopt;
        if (value > (UINT64_MAX / 10) >> shift) return std::nullopt;
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    }
    // Keeps the shift from pushing bits out of a size_t. "64K" gives 64 << 10 = 65536.
    if (value > (static_cast<std::uint64_t>(SIZE_MAX) >> shift)) return std::nullopt;
    value <<= shift;
    if (value < kMinimumMemory) return std::nullopt;
    return static_cast<std::size_t>(value);
}

// Reads and checks the header alone; the order of the keys is left to verify_list.
bool read_list_info(const std::string &path, ListInfo &info, std::string &error) {
    Fd fd;
    return open_for_check(path, fd, info, error);
}

// Reads the keys in file order and requires each to be greater than the one before, as
// write_output leaves them. A list with a count of 0 passes without a read.
bool verify_list(const std::string &path, ListInfo &info, std::string &error) {
    Fd fd;
    if (!open_for_check(path, fd, info, error)) return false;
    std::vector<unsigned char> window(kInputBufferSize);
    off_t offset = static_cast<off_t>(kHeaderSize);
    std::uint64_t index = 0;
    std::uint64_t previous = 0;
    while (index < info.count) {
        const ssize_t got = read_full(fd.get(), window.data(), window.size(), &offset);
        // The header promised more keys, so an end of file here, or a part of a key, means the
        // file is not what its header was checked against.
        if (got <= 0 || static_cast<std::size_t>(got) % kKeySize != 0) {
            error = path + ": cannot read the keys: " +
                    (got < 0 ? errno_text(errno) : std::string("the file changed while read"));
            return false;
        }
        for (std::size_t at = 0; at < static_cast<std::size_t>(got); at += kKeySize, ++index) {
            const std::uint64_t key = detail::load_be64(window.data() + at);
            // The first key has none before it and may be 0. Entries are numbered from 0: for keys
            // 3, 7, 7 the message names entry 2 as a repeat.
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
    // An unknown kind keeps its number in the text, so it can still be told from others.
    return "unknown (" + std::to_string(key_kind) + ")";
}

}  // namespace pwd_policy::blocklist
