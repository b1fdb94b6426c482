// SPDX-License-Identifier: Apache-2.0
// Merge: sorted runs into fewer runs, in passes, or into the list's keys.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <queue>
#include <utility>

#include "build_steps.h"
#include "list_format.h"

namespace pwd_policy::blocklist::detail {

using pwd_policy::detail::write_all;

namespace {

// One run being merged: a window of its keys read with pread.
struct RunCursor {
    // A cursor reads by its own offset, starting at 0, because the descriptor's position stands at
    // the end of a run that was just written.
    int fd = -1;
    off_t offset = 0;
    std::vector<std::uint64_t> window;
    std::size_t next = 0;
    std::size_t filled = 0;

    // false at the end of the run; -1 in error on a read error.
    bool refill(int &error) {
        const ssize_t got =
            read_full(fd, window.data(), window.size() * sizeof(std::uint64_t), &offset);
        if (got < 0) {
            // The caller's error takes errno here and keeps its value at the end of the run, which
            // is how merge_runs tells the two false results apart.
            error = errno;
            return false;
        }
        filled = static_cast<std::size_t>(got) / sizeof(std::uint64_t);
        next = 0;
        return filled > 0;
    }
};

}  // namespace

// The heap holds at most one key per run, the smallest not yet taken from it, so its top is the
// smallest left in all of them; this needs each run sorted. With a budget of 16384 bytes and 3
// runs, each of the 4 windows gets 16384 / 4 / 8 = 512 keys.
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
        if (cursors[i].refill(read_error)) heads.emplace(cursors[i].window[0], i);
        if (read_error != 0) break;
    }
    std::vector<unsigned char> out(window_keys * kKeySize);
    std::size_t out_used = 0;
    bool have_last = false;
    std::uint64_t last = 0;
    written = 0;
    while (!heads.empty() && read_error == 0) {
        const auto [key, index] = heads.top();
        heads.pop();
        RunCursor &cursor = cursors[index];
        // The run's next key goes in before the repeat test below, whose continue would otherwise
        // drop the run with keys still unread.
        if (++cursor.next < cursor.filled || cursor.refill(read_error))
            heads.emplace(cursor.window[cursor.next], index);
        // Equal keys leave the heap one after another, so runs {1, 4} and {1, 9} give 1, 4, 9.
        // have_last lets a first key of 0 through, which equals the initial last.
        if (have_last && key == last) continue;
        have_last = true;
        last = key;
        if (big_endian_out)
            detail::store_be64(key, out.data() + out_used);
        else
            std::memcpy(out.data() + out_used, &key, kKeySize);
        out_used += kKeySize;
        ++written;
        if (out_used == out.size()) {
            if (const int write_error = write_all(out_fd, out.data(), out_used); write_error != 0) {
                error = "cannot write: " + errno_text(write_error);
                return false;
            }
            out_used = 0;
        }
    }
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
    // Once a run exists, the keys still in the buffer must become a run too, or the merge would
    // miss them. With no run they stay in memory and write_output sorts them there.
    if (!runs_.empty() && !keys_.empty() && !spill(error)) return false;
    if (!runs_.empty()) {
        // The sort buffer's memory goes to the merge windows.
        std::vector<std::uint64_t>().swap(keys_);
        report(BuildPhase::kMerging);
        const std::size_t fan_in = std::max<std::size_t>(options_.memory / kMinRunBuffer - 1, 2);
        // Each pass turns the first fan_in runs into one at the back. With 16384 bytes fan_in is
        // 16384 / 4096 - 1 = 3, so 7 runs become 5, then 3, which write_output merges into the
        // list.
        while (runs_.size() > fan_in) {
            Fd merged;
            if (!make_temporary(merged, error)) return false;
            std::uint64_t written = 0;
            if (!merge_runs(runs_, 0, fan_in, merged.get(), false, written, error)) {
                error = "merging sorted runs in " + directory_ + ": " + error;
                return false;
            }
            runs_.erase(runs_.begin(), runs_.begin() + static_cast<long>(fan_in));
            runs_.push_back(std::move(merged));
        }
    }
    const bool ok = write_output(error);
    report(BuildPhase::kDone);
    return ok;
}

}  // namespace pwd_policy::blocklist::detail
