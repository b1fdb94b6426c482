// SPDX-License-Identifier: Apache-2.0
// The work each family cannot avoid, written out bare: what a benchmark's
// library call is measured against in the same run.
#ifndef PWD_POLICY_BENCH_BARE_WORK_H
#define PWD_POLICY_BENCH_BARE_WORK_H

#include <cstddef>

namespace pwd_policy_bench {

// One settings read as the design prices it: the path from TMPDIR and the
// name, then open, size query, read of that many bytes, close. Returns the
// first byte read so that nothing can be optimised away.
int bare_settings_read(const char *name) noexcept;

// The same read without the size query: open, read of up to 22 bytes,
// close. The floor of every getter: what is left when the size query is
// folded into the read.
int bare_settings_read_without_size_query(const char *name) noexcept;

// That many reads of the API debug file: the gates of that many diagnostics.
int bare_debug_gates(int count) noexcept;

// PBKDF2-HMAC-SHA256 of password under salt at that count, into the 40 bytes
// the SHA-256 form derives. Returns a byte of the result.
int bare_pbkdf2_sha256(const char *password, const char *salt, int iterations) noexcept;

// One bare read of each named file, in order.
template <std::size_t N>
int bare_settings_reads(const char *const (&names)[N]) noexcept {
    int sum = 0;
    for (const char *name : names) sum += bare_settings_read(name);
    return sum;
}

}  // namespace pwd_policy_bench

#endif
