// SPDX-License-Identifier: Apache-2.0
// The secret form against a bare MD5 of the same input: 4 salt bytes, the
// password and the 64-byte built-in suffix, digested through EVP with the
// algorithm fetched once, as the library does. The form writes no
// diagnostics. Its allowed allocations are the encoder's work buffer and what
// the bare EVP digest allocates inside OpenSSL, counted once before the run.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdlib>
#include <cstring>

#include "alloc_counter.h"
#include "paired.h"
#include "pwd_policy.h"

namespace pwd_policy_bench {
namespace {

constexpr const char *kPassword = "Service-passw0rd";
constexpr std::size_t kSuffixSize = 64;

int bare_md5() {
    unsigned char input[4 + 64 + kSuffixSize] = "sAlT";
    const std::size_t password_length = std::strlen(kPassword);
    std::memcpy(input + 4, kPassword, password_length);
    std::memset(input + 4 + password_length, 'k', kSuffixSize);
    static EVP_MD *const md5 = EVP_MD_fetch(nullptr, "MD5", nullptr);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int digest_size = 0;
    EVP_MD_CTX *context = EVP_MD_CTX_new();
    EVP_DigestInit_ex2(context, md5, nullptr);
    EVP_DigestUpdate(context, input, 4 + password_length + kSuffixSize);
    EVP_DigestFinal_ex(context, digest, &digest_size);
    EVP_MD_CTX_free(context);
    return digest[0];
}

// The work buffer, and the digest context's allocations inside OpenSSL.
Limits secret_target() {
    bare_md5();  // the one-time fetch is not part of a call
    const std::uint64_t before = allocations_on_this_thread();
    bare_md5();
    return Limits{1.25, 1.0 + static_cast<double>(allocations_on_this_thread() - before)};
}

void encrypt(benchmark::State &state) {
    const bool drawn_salt = state.range(0) == 0;
    measure_paired(
        state, secret_target(),
        [drawn_salt] {
            char text[PWD_POLICY_SECRET_TEXT_SIZE];
            if (login_secret_encrypt(kPassword, text, drawn_salt ? nullptr : "sAlT") != 0)
                std::abort();
            return text[3];
        },
        [] { return bare_md5(); });
}

void verify(benchmark::State &state) {
    char stored[PWD_POLICY_SECRET_TEXT_SIZE];
    if (login_secret_encrypt(kPassword, stored, "sAlT") != 0) std::abort();
    measure_paired(
        state, secret_target(),
        [&] {
            const int equal = login_chk_secret_equal(kPassword, stored);
            if (equal != 1) std::abort();
            return equal;
        },
        [] { return bare_md5(); });
}

BENCHMARK(encrypt)->Name("secret/login_secret_encrypt/given_salt")->Arg(1)->UseManualTime();
BENCHMARK(encrypt)->Name("secret/login_secret_encrypt/drawn_salt")->Arg(0)->UseManualTime();
BENCHMARK(verify)->Name("secret/login_chk_secret_equal")->UseManualTime();

}  // namespace
}  // namespace pwd_policy_bench
