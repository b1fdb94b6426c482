// The work each family cannot avoid, written out bare: what a benchmark's
// library call is measured against in the same run.
#ifndef PWD_POLICY_BENCH_BARE_WORK_H
#define PWD_POLICY_BENCH_BARE_WORK_H

namespace pwd_policy_bench {

// One settings read as the design prices it: the path from TMPDIR and the
// name, then open, size query, read of that many bytes, close. Returns the
// first byte read so that nothing can be optimised away.
int bare_settings_read(const char *name) noexcept;

// That many reads of the API debug file: the gates of that many diagnostics.
int bare_debug_gates(int count) noexcept;

}  // namespace pwd_policy_bench

#endif
