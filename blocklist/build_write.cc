// SPDX-License-Identifier: Apache-2.0
// Write: the list file, replacing the old list by rename.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <new>

#include "atomic_replace.h"
#include "build_steps.h"
#include "dir_walk.h"
#include "list_format.h"

namespace pwd_policy::blocklist {
namespace detail {

using pwd_policy::detail::write_all;

// Writes a placeholder header, then the keys, then the real header over the placeholder, and
// commits last. An error before the commit returns with the old list still in place.
bool KeyBuilder::write_output(std::string &error) {
    using pwd_policy::detail::AtomicReplace;
    using pwd_policy::detail::ReplaceResult;
    using pwd_policy::detail::ReplaceStep;
    // The new list is a new file renamed over the old one, never the old one
    // rewritten: a process that has the old list mapped keeps all of it.
    pwd_policy::detail::WalkedPath walked;
    AtomicReplace replace;
    pwd_policy::detail::ReplaceOptions options;
    options.names = pwd_policy::detail::TempNames::kSuffixed;
    options.set_mode = true;
    options.mode = 0644;
    ReplaceResult result;
    // A failed walk is put in the form of a failed create, so one test and one message serve both.
    if (const int walk_error = pwd_policy::detail::walk_path(output_, false, walked);
        walk_error != 0)
        result = {walk_error, ReplaceStep::kCreate};
    else
        result = replace.begin(walked.dir.get(), walked.name, options);
    if (!result.ok()) {
        error =
            "cannot create a temporary file beside " + output_ + ": " + errno_text(result.error);
        return false;
    }
    // Used in messages: the last part of output_ is replaced by the temporary's name, so
    // "dir/list" becomes "dir/" and that name.
    const std::string temporary =
        output_.substr(0, output_.size() - std::string_view(walked.name).size()) +
        replace.temp_name();
    const int fd = replace.fd();

    // The count is known only once repeats are gone, which for merged runs is after the last key
    // is written. Zeros hold the header's place until then.
    const std::array<unsigned char, kHeaderSize> placeholder{};
    if (const int write_error = write_all(fd, placeholder.data(), placeholder.size());
        write_error != 0) {
        error = "cannot write " + temporary + ": " + errno_text(write_error);
        return false;
    }
    std::uint64_t count = 0;
    // No run was spilled, so all keys are in memory and can be sorted there, with no temporary run
    // file.
    if (runs_.empty()) {
        std::sort(keys_.begin(), keys_.end());
        keys_.erase(std::unique(keys_.begin(), keys_.end()), keys_.end());
        // Each key is overwritten with its big-endian bytes, so the vector can be written in one
        // call. This must follow the sort and unique: on a little-endian machine the changed
        // values no longer compare in key order.
        for (std::uint64_t &key : keys_) {
            unsigned char bytes[kKeySize];
            store_be64(key, bytes);
            std::memcpy(&key, bytes, kKeySize);
        }
        if (const int write_error = write_all(fd, keys_.data(), keys_.size() * kKeySize);
            write_error != 0) {
            error = "cannot write " + temporary + ": " + errno_text(write_error);
            return false;
        }
        count = keys_.size();
    } else if (!merge_runs(runs_, 0, runs_.size(), fd, true, count, error)) {
        error = "writing " + temporary + ": " + error;
        return false;
    }
    if (count == 0 && !options_.allow_empty) {
        // The temporary file goes with the replace: the old list stays.
        error = "the input gave no entry, so " + output_ +
                " is left as it was (check the input, or give --allow-empty to write an empty "
                "list)";
        return false;
    }
    Header header;
    header.count = count;
    const auto header_bytes = encode_header(header);
    // pwrite goes to offset 0 whatever the descriptor's position, which now stands after the keys.
    if (::pwrite(fd, header_bytes.data(), header_bytes.size(), 0) !=
        static_cast<ssize_t>(header_bytes.size())) {
        error = "cannot write " + temporary + ": " + errno_text(errno);
        return false;
    }
    result = replace.commit();
    // A failed rename is tested apart because its message names both paths; other failures of the
    // commit concern the temporary alone.
    if (result.step == ReplaceStep::kRename) {
        error = "cannot rename " + temporary + " to " + output_ + ": " + errno_text(result.error);
        return false;
    }
    if (!result.ok()) {
        error = "cannot write " + temporary + ": " + errno_text(result.error);
        return false;
    }
    // Set after the commit, so a build that fails leaves the entry count at its reset value.
    summary_.entries = count;
    return true;
}
}  // namespace detail

bool build_list(const std::vector<std::string> &inputs, const std::string &output,
                const BuildOptions &options, BuildSummary &summary, std::string &error) {
    // Reset before the checks, so a refused call does not leave the numbers of an earlier build.
    summary = BuildSummary{};
    if (inputs.empty() || output.empty()) {
        error = "no input or no output named";
        return false;
    }
    if (options.memory < kMinimumMemory) {
        error = "the memory budget is below 16K";
        return false;
    }
    // Both the reserve for the sort buffer and the input buffer's check can throw bad_alloc; here
    // it becomes an ordinary error. The builder is destroyed on the way, and its run files go with
    // their descriptors.
    try {
        detail::KeyBuilder builder(output, options, summary);
        for (const std::string &input : inputs)
            if (!builder.read_input(input, error)) return false;
        return builder.finish(error);
    } catch (const std::bad_alloc &) {
        error = "out of memory; give a smaller --memory";
        return false;
    }
}

}  // namespace pwd_policy::blocklist
