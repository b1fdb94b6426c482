// SPDX-License-Identifier: Apache-2.0
// Throughput on 1, 2, 4 and 8 threads at once, all reading the same settings
// files; bench/summarize.py sets each against one thread. The bare reads of
// the composite check scale beside it: what the kernel allows for open, read
// and close of the same files from one process.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "bare_work.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

void composite_check(benchmark::State &state) {
    static const char *const password = "Abcdef12";
    static const int length = static_cast<int>(std::strlen(password));
    measure_alone(state, 2, [] {
        const int result = pwd_policy_chk_pwd_safety_with_username("operator", password, length);
        if (result != PWD_POLICY_RESULT_OK) std::abort();
        return result;
    });
}

// The composite check's 12 reads (see checks_bench.cc), bare.
void composite_check_bare_reads(benchmark::State &state) {
    constexpr const char *G = PWD_POLICY_ENV_DEBUG_API;
    constexpr const char *M = PWD_POLICY_ENV_PWD_MIN_SIZE;
    constexpr const char *S = PWD_POLICY_ENV_STRONG;
    constexpr const char *P = PWD_POLICY_ENV_PRINTABLE_CHARACTER;
    static constexpr const char *kReads[] = {G, G, M, G, S, G, G, S, G, G, P, G};
    measure_alone(state, 0, [] { return bare_settings_reads(kReads); });
}

BENCHMARK(composite_check_bare_reads)
    ->Name("scaling/bare_reads_of_the_composite_check")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
// One PBKDF2 derivation of 1000 iterations per call: bound by the processor.
void sha256_verification(benchmark::State &state) {
    static const char *const password = "Login-passw0rd";
    static char stored[PWD_POLICY_SHA256_TEXT_SIZE];
    if (state.thread_index() == 0) {
        if (login_pwd_set_iter(1000, PWD_ENCRYPT_SHA256) != 0 ||
            login_sha256_encrypt(password, stored, "a1B2c3D4e5") != 0)
            std::abort();
    }
    // PBKDF2's own allocations, 8 per iteration, are OpenSSL's (see
    // sha256_form_bench.cc); the summary shows them without a verdict.
    measure_alone(state, -1, [] {
        const int equal = login_chk_password(password, stored, PWD_ENCRYPT_SHA256);
        if (equal != 1) std::abort();
        return equal;
    });
}

// The same derivation bare, as sha256_form_bench.cc measures it.
void bare_pbkdf2(benchmark::State &state) {
    measure_alone(state, -1, [] {
        static const char *const password = "Login-passw0rd";
        unsigned char derived[40];
        return PKCS5_PBKDF2_HMAC(password, 14,
                                 reinterpret_cast<const unsigned char *>("a1B2c3D4e5"), 10, 1000,
                                 EVP_sha256(), 40, derived) +
               derived[0];
    });
}

BENCHMARK(bare_pbkdf2)
    ->Name("scaling/bare_pbkdf2/iter:1000")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(sha256_verification)
    ->Name("scaling/login_chk_password/iter:1000")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK(composite_check)
    ->Name("scaling/pwd_policy_chk_pwd_safety_with_username")
    ->Threads(1)
    ->Threads(2)
    ->Threads(4)
    ->Threads(8)
    ->UseRealTime();

}  // namespace
}  // namespace pwd_policy_bench
