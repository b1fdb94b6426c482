// SPDX-License-Identifier: Apache-2.0
// The SHA-256 form at 1000 and 10000 iterations against a bare PBKDF2 of the
// same parameters plus the diagnostics' gates the path must read. Counted
// from the functions (G: a diagnostic's gate):
//   login_sha256_encrypt with a drawn salt, 3 reads: the salt line, the
//     input line, the output line
//   login_chk_password of the right password, 6 reads: the type line, the
//     form check's line, the comparison line, then the encoding step's three
// Nothing is allocated by the library on either path; PBKDF2 itself (OpenSSL
// 3.0) allocates for its HMAC contexts, 8 times per iteration, in the bare
// call as in the library's: the allowance is the bare call's count.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "bare_work.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

constexpr Limits kSha256Target{1.03, -1};
constexpr const char *kPassword = "Login-passw0rd";
constexpr const char *kSalt = "a1B2c3D4e5";  // 10 characters, as in the form

int bare_pbkdf2(int iterations) {
    return bare_pbkdf2_sha256(kPassword, kSalt, iterations);
}

void set_iterations(int iterations) {
    if (login_pwd_set_iter(iterations, PWD_ENCRYPT_SHA256) != 0) std::abort();
}

void encrypt(benchmark::State &state) {
    const int iterations = static_cast<int>(state.range(0));
    set_iterations(iterations);
    measure_paired(
        state, kSha256Target,
        [] {
            char text[PWD_POLICY_SHA256_TEXT_SIZE];
            if (login_sha256_encrypt(kPassword, text, nullptr) != 0) std::abort();
            return text[5];
        },
        [iterations] { return bare_pbkdf2(iterations) + bare_debug_gates(3); });
}

void verify(benchmark::State &state) {
    const int iterations = static_cast<int>(state.range(0));
    set_iterations(iterations);
    char stored[PWD_POLICY_SHA256_TEXT_SIZE];
    if (login_sha256_encrypt(kPassword, stored, kSalt) != 0) std::abort();
    measure_paired(
        state, kSha256Target,
        [&] {
            const int equal = login_chk_password(kPassword, stored, PWD_ENCRYPT_SHA256);
            if (equal != 1) std::abort();
            return equal;
        },
        [iterations] { return bare_pbkdf2(iterations) + bare_debug_gates(6); });
}

BENCHMARK(encrypt)
    ->Name("sha256/login_sha256_encrypt/iter")
    ->Arg(1000)
    ->Arg(10000)
    ->UseManualTime();
BENCHMARK(verify)->Name("sha256/login_chk_password/iter")->Arg(1000)->Arg(10000)->UseManualTime();

}  // namespace
}  // namespace pwd_policy_bench
