// SPDX-License-Identifier: Apache-2.0
// The account store's verification of a sha256 text at the default count of
// new passwords (100000), as a login runs it: verify_password_at holds
// pwd_sha256_iter at the user's recorded count around login_chk_password.
// The bare counterpart is one PBKDF2 at the same count plus the six gates of
// login_chk_password (see sha256_form_bench.cc); holding the count costs two
// stores of an int. Allocations: what the bare PBKDF2 call makes.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "bare_work.h"
#include "paired.h"
#include "pwd_policy.h"
#include "pwd_policy_store/cost.h"
#include "pwd_policy_store/forms.h"

namespace pwd_policy_bench {
namespace {

namespace store = pwd_policy::store;

constexpr Limits kStoreVerifyTarget{1.03, -1};
constexpr const char *kPassword = "Login-passw0rd";
constexpr const char *kSalt = "a1B2c3D4e5";

int bare_pbkdf2(int iterations) {
    return bare_pbkdf2_sha256(kPassword, kSalt, iterations);
}

void store_verify(benchmark::State &state) {
    const int iterations = static_cast<int>(state.range(0));
    char stored[PWD_POLICY_SHA256_TEXT_SIZE];
    {
        const store::HoldSha256Iterations held(iterations);
        if (login_sha256_encrypt(kPassword, stored, kSalt) != 0) std::abort();
    }
    measure_paired(
        state, kStoreVerifyTarget,
        [&] {
            const bool equal =
                store::verify_password_at(store::Form::kSha256, kPassword, stored, iterations);
            if (!equal) std::abort();
            return equal;
        },
        [iterations] { return bare_pbkdf2(iterations) + bare_debug_gates(6); });
}

BENCHMARK(store_verify)
    ->Name("store/verify_password_at/iter")
    ->Arg(store::kDefaultIterations)
    ->UseManualTime();

}  // namespace
}  // namespace pwd_policy_bench
