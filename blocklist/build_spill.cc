// SPDX-License-Identifier: Apache-2.0
// Spill: the sort buffer, sorted and written to an unlinked run file when full.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>

#include "build_steps.h"

namespace pwd_policy::blocklist::detail {

using pwd_policy::detail::write_all;

// The test comes before the push, so the buffer does not outgrow the capacity_ keys that
// read_input reserved.
bool KeyBuilder::add_key(std::uint64_t key, std::string &error) {
    if (keys_.size() == capacity_ && !spill(error)) return false;
    keys_.push_back(key);
    return true;
}

bool KeyBuilder::make_temporary(Fd &fd, std::string &error) {
    // mkostemp writes the chosen name over the X's, so it needs a string of its own that can be
    // changed.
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

// Repeats within the buffer go before the write: 5, 2, 5, 9 becomes a run of 2, 5, 9. merge_runs
// needs this order and drops repeats between runs.
bool KeyBuilder::spill(std::string &error) {
    std::sort(keys_.begin(), keys_.end());
    keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
    Fd run;
    if (!make_temporary(run, error)) return false;
    if (const int write_error =
            write_all(run.get(), keys_.data(), keys_.size() * sizeof(std::uint64_t));
        write_error != 0) {
        error = "cannot write a sorted run in " + directory_ + ": " + errno_text(write_error);
        return false;
    }
    runs_.push_back(std::move(run));
    ++summary_.runs;
    // clear keeps the reserved memory for the next run.
    keys_.clear();
    return true;
}

}  // namespace pwd_policy::blocklist::detail
