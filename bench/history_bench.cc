// SPDX-License-Identifier: Apache-2.0
// History recording and the repeat check at depths 1, 16 and 256, with
// diagnostics off, against the settings reads their path must make. Counted
// from the functions, in order (G: a diagnostic's gate; R: running marker;
// N: no-repeat file, read once for the flag and once for the depth):
//   pwd_policy_record_repeat_pwd into a full history (the steady state: the
//   oldest node is reused, nothing is allocated), 8 reads at any depth:
//     R N G N G G, the reuse line G, the closing line G
//   pwd_policy_chk_pwd_is_repeat_pwd of a text not in a full history (the
//   whole list is walked), depth + 5 reads:
//     N G N G, one entry line G per entry, the closing line G
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bare_work.h"
#include "bench_settings.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

constexpr const char *G = PWD_POLICY_ENV_DEBUG_API;
constexpr const char *R = PWD_POLICY_ENV_RUNNING;
constexpr const char *N = PWD_POLICY_ENV_NO_REPEAT_TS;

constexpr const char *kRecordReads[] = {R, N, G, N, G, G, G, G};

// A caller's record holding a full history of depth distinct texts, with the
// depth configured; the settings and the record are restored on leaving.
class FullHistory {
  public:
    explicit FullHistory(int depth) {
        pwd_policy_set_env_info(PWD_POLICY_ENV_NO_REPEAT_TS, depth);
        info_.pwd_info_lst.next = &info_.pwd_info_lst;
        info_.pwd_info_lst.prev = &info_.pwd_info_lst;
        for (int i = 0; i < depth; ++i) {
            char text[32];
            std::snprintf(text, sizeof text, "Old-passw0rd-%d", i);
            if (pwd_policy_record_repeat_pwd(&info_, text) != 1) std::abort();
        }
        if (info_.no_repeat_pwd_idx != depth) std::abort();
    }
    FullHistory(const FullHistory &) = delete;
    FullHistory &operator=(const FullHistory &) = delete;
    ~FullHistory() {
        pwd_policy_free_no_repeat_pwd_list(&info_);
        write_bench_settings();
    }

    pwd_pri_info *info() { return &info_; }

  private:
    pwd_pri_info info_{};
};

void record_into_full_history(benchmark::State &state) {
    FullHistory history(static_cast<int>(state.range(0)));
    const char *const texts[] = {"New-passw0rd-a", "New-passw0rd-b", "New-passw0rd-c"};
    unsigned next = 0;
    measure_paired(
        state, Limits{1.10, 0},
        [&] {
            const int recorded = pwd_policy_record_repeat_pwd(history.info(), texts[next++ % 3]);
            if (recorded != 1) std::abort();
            return recorded;
        },
        [] { return bare_settings_reads(kRecordReads); });
}

void repeat_check_walks_full_history(benchmark::State &state) {
    const int depth = static_cast<int>(state.range(0));
    FullHistory history(depth);
    // The walk may add to the reads at the greatest depth, within 1.5 times.
    const double target = depth >= 256 ? 1.5 : 1.10;
    measure_paired(
        state, Limits{target, 0},
        [&] {
            const int repeated =
                pwd_policy_chk_pwd_is_repeat_pwd(history.info(), "Not-in-history-1");
            if (repeated != 0) std::abort();
            return repeated;
        },
        [depth] {
            int sum = bare_settings_read(N) + bare_settings_read(G) + bare_settings_read(N) +
                      bare_settings_read(G);
            sum += bare_debug_gates(depth);
            return sum + bare_settings_read(G);
        });
}

BENCHMARK(record_into_full_history)
    ->Name("history/pwd_policy_record_repeat_pwd/depth")
    ->Arg(1)
    ->Arg(16)
    ->Arg(256)
    ->UseManualTime();
BENCHMARK(repeat_check_walks_full_history)
    ->Name("history/pwd_policy_chk_pwd_is_repeat_pwd/depth")
    ->Arg(1)
    ->Arg(16)
    ->Arg(256)
    ->UseManualTime();

}  // namespace
}  // namespace pwd_policy_bench
