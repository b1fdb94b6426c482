// SPDX-License-Identifier: Apache-2.0
// The steps of a build, one file each: parse (build_parse.cc), spill
// (build_spill.cc), merge (build_merge.cc) and write (build_write.cc). An
// external sort of password keys: sorted runs spilled to unlinked files while
// reading, then a k-way merge (in passes when the budget cannot hold a buffer
// for every run) into the list file.
#ifndef PWD_POLICY_BLOCKLIST_BUILD_STEPS_H
#define PWD_POLICY_BLOCKLIST_BUILD_STEPS_H

#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "builder.h"
#include "path_parts.h"
#include "unique_fd.h"

namespace pwd_policy::blocklist::detail {

inline constexpr std::size_t kInputBufferSize = std::size_t{1} << 20;
// Each run being merged gets at least this much of the budget.
inline constexpr std::size_t kMinRunBuffer = 4096;
inline constexpr std::uint64_t kProgressEvery = std::uint64_t{1} << 20;

using Fd = pwd_policy::detail::UniqueFd;

std::string errno_text(int error);

// Fills up to size bytes; fewer only at the end of the file. -1 on error.
ssize_t read_full(int fd, void *data, std::size_t size, off_t *offset);

class KeyBuilder {
  public:
    KeyBuilder(const std::string &output, const BuildOptions &options, BuildSummary &summary)
        : output_(output),
          directory_(pwd_policy::detail::directory_of(output)),
          options_(options),
          summary_(summary),
          start_(std::chrono::steady_clock::now()) {
        capacity_ = std::max<std::size_t>(options.memory / sizeof(std::uint64_t), 2);
    }

    bool read_input(const std::string &name, std::string &error);
    bool finish(std::string &error);

  private:
    enum class LineVerdict { kKey, kSkip, kBad };

    // build_parse.cc: one line of input to a key; a password line with ASCII
    // capitals gives its folded form's key too (folded set, else untouched).
    LineVerdict parse_line(const unsigned char *line, std::size_t size, bool &in_header,
                           std::uint64_t &key, bool &folded, std::uint64_t &folded_key,
                           const char *&problem);
    // build_spill.cc: the sort buffer, spilled to sorted runs when full.
    bool add_key(std::uint64_t key, std::string &error);
    bool spill(std::string &error);
    bool make_temporary(Fd &fd, std::string &error);
    // build_merge.cc: runs merged into fewer, or into the list.
    bool merge_runs(std::vector<Fd> &runs, std::size_t first, std::size_t count, int out_fd,
                    bool big_endian_out, std::uint64_t &written, std::string &error);
    // build_write.cc: the list file, replacing the old one by rename.
    bool write_output(std::string &error);
    void report(BuildPhase phase) {
        if (!options_.progress) return;
        BuildProgress progress;
        progress.phase = phase;
        progress.lines = summary_.lines;
        progress.seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        options_.progress(progress);
    }

    const std::string &output_;
    std::string directory_;
    const BuildOptions &options_;
    BuildSummary &summary_;
    std::chrono::steady_clock::time_point start_;
    std::size_t capacity_ = 0;
    std::vector<std::uint64_t> keys_;
    std::vector<Fd> runs_;
};

}  // namespace pwd_policy::blocklist::detail

#endif
