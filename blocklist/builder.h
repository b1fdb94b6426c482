// SPDX-License-Identifier: Apache-2.0
// Making, describing and checking list files. For the tool and other
// administrative front ends: it may allocate (within the memory budget) and
// reports in words; it is never on a login path.
#ifndef PWD_POLICY_BLOCKLIST_BUILDER_H
#define PWD_POLICY_BLOCKLIST_BUILDER_H

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pwd_policy::blocklist {

enum class InputFormat {
    kLines,  // one password per line, as in word lists
    kSha1,   // SHA1HEX:COUNT, as in the compromised-password corpus
};

enum class BuildPhase { kReading, kMerging, kDone };

struct BuildProgress {
    BuildPhase phase = BuildPhase::kReading;
    std::uint64_t lines = 0;  // input lines read so far
    double seconds = 0;       // since the build started
};

inline constexpr std::size_t kDefaultMemory = std::size_t{256} << 20;
inline constexpr std::size_t kMinimumMemory = std::size_t{16} << 10;
// The longest line taken as a password: the longest a front end accepts.
inline constexpr std::size_t kMaxPasswordLine = 255;

struct BuildOptions {
    InputFormat format = InputFormat::kLines;
    std::uint64_t min_count = 1;  // sha1: entries with a smaller count are left out
    // Bounds the keys held in memory: the sort buffer while reading, the run
    // buffers while merging. The input buffer (1 MiB) comes on top.
    std::size_t memory = kDefaultMemory;
    bool skip_bad = false;  // count malformed lines instead of refusing the input
    // An input that gives no entry (an empty pipe, a failed download) is
    // refused and the old list kept, unless an empty list is wanted.
    bool allow_empty = false;
    // Called about every million lines and at each change of phase.
    std::function<void(const BuildProgress &)> progress;
};

struct BuildSummary {
    std::uint64_t lines = 0;            // every input line, blank and skipped ones too
    std::uint64_t entries = 0;          // keys in the written file
    std::uint64_t below_min_count = 0;  // sha1 lines left out by min_count
    std::uint64_t bad_lines = 0;        // with skip_bad: malformed lines left out
    std::string first_bad;              // "FILE:LINE: what is wrong" of the first of them
    std::uint64_t runs = 0;             // sorted runs spilled to disk
};

// Reads every input ("-": standard input) and writes the list to output
// atomically (a temporary file in output's directory, synced, mode 0644,
// renamed over output). Sorted runs go to unlinked temporary files in the
// same directory. false with error set ("FILE:LINE: what is wrong" for a
// malformed line, or no entry at all without allow_empty) when nothing was
// written; output is then left as it was.
bool build_list(const std::vector<std::string> &inputs, const std::string &output,
                const BuildOptions &options, BuildSummary &summary, std::string &error);

// "256M", "64K", "1G", "1048576": a byte count with an optional K, M or G
// suffix (powers of 1024); nothing for anything else or below kMinimumMemory.
std::optional<std::size_t> parse_memory_size(std::string_view text);

struct ListInfo {
    std::uint32_t version = 0;
    std::uint32_t key_kind = 0;
    std::uint64_t count = 0;
    std::uint64_t file_size = 0;
};

// The header of the list at path, checked as pwd_blocklist_open checks it.
bool read_list_info(const std::string &path, ListInfo &info, std::string &error);

// A full check: the header and then every key, which must be strictly above
// the one before. false with the first fault in error.
bool verify_list(const std::string &path, ListInfo &info, std::string &error);

// The name of a key kind for people: "sha1-64".
std::string key_kind_name(std::uint32_t key_kind);

}  // namespace pwd_policy::blocklist

#endif
