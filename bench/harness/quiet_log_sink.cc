// SPDX-License-Identifier: Apache-2.0
// The program's own printk_syslog_ext: it counts lines and formats nothing,
// so that user-access lines cost the library's work, not the system log's.
#include <atomic>

#include "pwd_policy.h"

namespace pwd_policy_bench {
std::atomic<unsigned long> g_log_lines{0};
}  // namespace pwd_policy_bench

extern "C" int printk_syslog_ext(int, const char *, const char *, int, const char *, ...) {
    pwd_policy_bench::g_log_lines.fetch_add(1, std::memory_order_relaxed);
    return 0;
}
